#include "runtime/process/FaultPolicy.h"

#include <cstdlib>
#include <new>

#include "runtime/console/ConsoleOut.h"
#include "runtime/console/StandardStreams.h"
#include "runtime/console/Terminal.h"
#include "runtime/process/EndSignals.h"
#include "runtime/process/ProgramEnd.h"

namespace velta {

namespace {

// No memory for a text (the line typed at the prompt) is fault 7, like no
// memory for the solution table. It takes the fatal path from inside the
// failed allocation: an exception could not be counted on, since throwing one
// needs memory too.
void NoMemory() { ProgramFaultHandler(fault::kOutOfMemory); }

}  // namespace

void InstallProgramFaultHandler(ConsoleOut* console) {
  SetProgramConsole(console);
  SetConsoleFailureHook(ConsoleDeviceFault);
  std::set_new_handler(NoMemory);
}

void ProgramFaultHandler(FaultCode code) {
  if (IsSkippedFault(code)) return;
  if (ConsoleOut* console = ProgramConsole()) {
    console->WriteText("Fatal error ");
    console->WriteNumber(code, NumberKind::Integer16);
    console->WriteLineEnd();
  }
  EndProgram(kExitFatal);
}

void ConsoleDeviceFault() {
  // The console failed under a signal that ends the program (a terminal that
  // hung up, say): the end is the signal's.
  if (const int signal = PendingEndSignal()) EndBySignal(signal);
  static constexpr char kLine[] = "Fatal error  57 \r\n";
  WriteStandardStream(kStandardError, kLine, sizeof kLine - 1);
  RestoreTerminal();
  std::_Exit(kExitFatal);
}

}  // namespace velta
