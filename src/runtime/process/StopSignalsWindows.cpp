#include "runtime/process/StopSignals.h"

namespace velta {

// A console has no job control: nothing stops the program.
bool InstallStopHandlers(const ConsoleOut&) { return false; }

}  // namespace velta
