// The console's control events stand for the terminating signals here: they
// end the program from the handler's thread, so no end ever waits for the
// main thread beyond the hold.
#include "runtime/process/EndSignalsWindows.h"

#include <cstdlib>

#include "runtime/Hold.h"
#include "runtime/console/ConsoleCallsWindows.h"
#include "runtime/console/ConsoleOut.h"
#include "runtime/input/InputEvents.h"
#include "runtime/input/Terminal.h"
#include "runtime/process/EndSignals.h"
#include "runtime/process/ProgramEnd.h"

namespace velta {

namespace {

// A section begun on the main thread once the program is ending here: the
// process is about to go.
void ParkForEver() {
  for (;;) ::Sleep(INFINITE);
}

// Ends the program from the control handler: once the main thread has left
// the hold, everything the console holds is written out (the attributes
// reset), then the console gets its modes back, the virtual-terminal mode
// last. The wait stays within the few seconds that the system gives a closing
// console's program; a write that takes longer keeps the buffer, which it is
// still sending.
[[noreturn]] void EndFromHandler(int status) {
  RequestHoldForEnd(ParkForEver);
  bool claimed = false;
  for (int tries = 0; tries < 400 && !claimed; ++tries) {
    claimed = TryTakeHoldForEnd();
    if (!claimed) ::Sleep(10);
  }
  ConsoleOut* console = ProgramConsole();
  if (claimed && console != nullptr) console->FinishOnSignal();
  RestoreTerminal();
  Calls().EndProcess(status);
  std::_Exit(status);  // not reached: a virtual call does not carry [[noreturn]]
}

BOOL WINAPI OnConsoleControl(DWORD event) { return HandleConsoleControl(event); }

}  // namespace

BOOL HandleConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (ReadingLineNow()) {
        // The read comes back and the reader ends the line with a Break.
        RequestBreak();
        WakeReadForBreak();
        return TRUE;
      }
      EndFromHandler(kExitBreak);
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // As at a hang-up: what was echoed is written out, the files close with
      // the process.
      EndFromHandler(kExitHangUp);
    default:
      return FALSE;
  }
}

void InstallEndSignalHandlers() { ::SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

void EndBySignal(int signal) {
  GiveTerminalBack();
  std::_Exit(128 + signal);
}

[[noreturn]] void EndByHangUp() { std::_Exit(kExitHangUp); }

void HoldEverySignal(bool) {}  // every control event waits for the hold here

// A write to a pipe whose reader has gone fails there, with no signal.
void IgnorePipeSignal(bool) {}

int PendingEndSignal() { return 0; }

void EndIfBreakCameAsSignal() {}

}  // namespace velta
