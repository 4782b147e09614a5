#include <cstdlib>

#include "runtime/process/EndSignals.h"
#include "runtime/process/ProgramEnd.h"

namespace velta {

// WebAssembly has no signals to take over: under node the host's own default
// actions stand, and the page ends a search by its Ctrl-C through EndBySignal.
void InstallEndSignalHandlers() {}

// Raising a signal there does nothing, so the end takes the status a shell
// would show for it: 128 + the signal's number.
void EndBySignal(int signal) {
  GiveTerminalBack();
  std::_Exit(128 + signal);
}

// No hang-up reaches a program there: the page or node ends it.
[[noreturn]] void EndByHangUp() { std::_Exit(kExitHangUp); }

// No second signal can come to cut a report short.
void HoldEverySignal(bool) {}

// No write there raises a signal.
void IgnorePipeSignal(bool) {}

int PendingEndSignal() { return 0; }

// A break there is always the key.
void EndIfBreakCameAsSignal() {}

}  // namespace velta
