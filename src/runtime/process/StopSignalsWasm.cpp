#include "runtime/process/StopSignals.h"

namespace velta {

// WebAssembly has no job control: nothing stops the program or continues it,
// and with no suspend hook Ctrl-Z does nothing at the prompt.
bool InstallStopHandlers(const ConsoleOut&) { return false; }

}  // namespace velta
