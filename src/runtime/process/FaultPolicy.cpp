#include "runtime/process/FaultPolicy.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "runtime/console/ConsoleOut.h"
#include "runtime/console/StandardStreams.h"
#include "runtime/input/Terminal.h"
#include "runtime/process/EndSignals.h"
#include "runtime/process/ProgramEnd.h"

namespace velta {

namespace {

// No memory for a text (the line typed at the prompt) is fault 7, like no
// memory for the solution table. It takes the fatal path from inside the
// failed allocation: an exception could not be counted on, since throwing one
// needs memory too.
void NoMemory() { ProgramFaultHandler(fault::kOutOfMemory); }

// A fatal fault in words: what failed, and for the report's file the cause,
// the host's own where it was noted, else the usual one. Standard input that
// failed to be read did not end: with the host's cause it is named as the
// read that failed.
struct FaultWords {
  FaultCode code;
  const char* what;
  const char* usualCause;  // nullptr: the words need none
  const char* whatWithHostCause = nullptr;  // nullptr: `what`, whatever the host says
};
constexpr FaultWords kFaultWords[] = {
    {fault::kOutOfMemory, "out of memory", nullptr},
    {fault::kOutOfStringSpace, "out of string space", nullptr},
    {fault::kDiskFull, "disk full while " VELTA_REPORT_NAME " was written", nullptr},
    {fault::kInputPastEnd, "input ended before a number was read", nullptr,
     "standard input cannot be read"},
    {fault::kTooManyFiles, VELTA_REPORT_NAME " cannot be created", "too many files open"},
    {fault::kPermissionDenied, VELTA_REPORT_NAME " cannot be written", "in use by another program"},
    {fault::kPathFileAccessError, VELTA_REPORT_NAME " cannot be written", "access denied"},
    {fault::kPathNotFound, VELTA_REPORT_NAME " cannot be created", "its directory does not exist"},
};

// The fault whose fatal line is being written, and its host's cause.
FaultCode fatalFault = fault::kNone;
const char* fatalCause = nullptr;

// No allocation here: the fault may be the memory's.
void WriteFaultInWords(FaultCode code, const char* hostCause) {
  const char* what = FaultName(code);
  const char* cause = nullptr;
  for (const FaultWords& words : kFaultWords) {
    if (words.code != code) continue;
    what = words.what;
    cause = words.usualCause != nullptr && hostCause != nullptr ? hostCause : words.usualCause;
    if (words.whatWithHostCause != nullptr && hostCause != nullptr) {
      what = words.whatWithHostCause;
      cause = hostCause;
    }
  }
  char line[160];
  const int length =
      cause != nullptr
          ? std::snprintf(line, sizeof line, "velta: fatal error %d: %s (%s)\n", code, what, cause)
          : std::snprintf(line, sizeof line, "velta: fatal error %d: %s\n", code, what);
  if (length > 0) {
    const auto size = static_cast<std::size_t>(length) < sizeof line ? static_cast<std::size_t>(length)
                                                                     : sizeof line - 1;
    WriteStandardStream(kStandardError, line, size);
  }
}

}  // namespace

void InstallProgramFaultHandler(ConsoleOut* console) {
  SetProgramConsole(console);
  SetConsoleFailureHook(ConsoleDeviceFault);
  std::set_new_handler(NoMemory);
}

void ProgramFaultHandler(FaultCode code, const char* cause) {
  if (IsSkippedFault(code)) return;
  fatalFault = code;
  fatalCause = cause;
  ConsoleOut* console = ProgramConsole();
  if (console != nullptr) {
    console->WriteText("Fatal error ");
    console->WriteNumber(code, NumberKind::Integer16);
    console->WriteLineEnd();
    console->Flush();  // before the words: both streams may be one file
  }
  // On a terminal too, where the person at the screen needs the cause most:
  // the words follow the console's line, before the end resets the colours.
  WriteFaultInWords(code, cause);
  EndProgram(kExitFatal);
}

void ConsoleDeviceFault() {
  const int error = errno;  // of the failed write
  // The console failed under a signal that ends the program (a terminal that
  // hung up, say): the end is the signal's.
  if (const int signal = PendingEndSignal()) EndBySignal(signal);
  // A terminal that takes no more because it has hung up, where the signal
  // of that was ignored (nohup).
  ConsoleOut* console = ProgramConsole();
  if (error == EIO && console != nullptr && console->IsTerminal()) EndByHangUp();
  if (fatalFault != fault::kNone) WriteFaultInWords(fatalFault, fatalCause);
  static constexpr char kLine[] = "Fatal error  57 \r\n";
  WriteStandardStream(kStandardError, kLine, sizeof kLine - 1);
  ReleaseTerminal();
  std::_Exit(kExitFatal);
}

}  // namespace velta
