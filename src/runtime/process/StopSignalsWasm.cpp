#include "runtime/process/StopSignals.h"

namespace velta {

// WebAssembly has no job control: nothing stops the program or continues it.
bool InstallStopHandlers(TerminalRestoreFn) { return false; }

void ActOnPendingStop() {}

bool TakeContinued() { return false; }

bool ContinuedSince() { return false; }

}  // namespace velta
