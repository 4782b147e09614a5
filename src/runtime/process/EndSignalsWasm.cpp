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

int PendingEndSignal() { return 0; }

// A break there is always the key.
void EndIfBreakCameAsSignal() {}

}  // namespace velta
