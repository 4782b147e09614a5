#include "runtime/process/ProgramEnd.h"

#include <cerrno>
#include <cstdlib>

#include "runtime/console/ConsoleOut.h"
#include "runtime/console/StandardStreams.h"
#include "runtime/process/EndSignals.h"
#include "runtime/process/FaultPolicy.h"

namespace velta {

namespace {
ConsoleOut* programConsole = nullptr;
TerminalRestoreFn terminalRestore = nullptr;
bool ending = false;
}  // namespace

void SetProgramConsole(ConsoleOut* console) { programConsole = console; }
ConsoleOut* ProgramConsole() { return programConsole; }
bool ProgramConsoleBusy() { return programConsole != nullptr && programConsole->Busy(); }

void SetTerminalRestore(TerminalRestoreFn restore) { terminalRestore = restore; }

void RestoreTerminal() {
  if (terminalRestore != nullptr) terminalRestore();
}

void GiveTerminalBack(bool lineEnd) {
  RestoreTerminal();
  if (programConsole != nullptr) programConsole->FinishOnSignal(lineEnd);
}

void EndProgram(int status) {
  if (!ending && programConsole != nullptr) {
    ending = true;
    programConsole->Finish();
  }
  RestoreTerminal();
  std::_Exit(status);
}

void ConsoleDeviceFault() {
  const int error = errno;  // of the failed write
  // The console failed under a signal that ends the program (a terminal that
  // hung up, say): the end is the signal's.
  if (const int signal = PendingEndSignal()) EndBySignal(signal);
  // A terminal that takes no more because it has hung up, where the signal
  // of that was ignored (nohup).
  if (error == EIO && programConsole != nullptr && programConsole->IsTerminal()) EndByHangUp();
  WriteInterruptedFatalFault();
  static constexpr char kLine[] = "Fatal error  57 \r\n";
  WriteStandardStream(kStandardError, kLine, sizeof kLine - 1);
  RestoreTerminal();
  std::_Exit(kExitFatal);
}

}  // namespace velta
