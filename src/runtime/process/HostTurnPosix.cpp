#include "runtime/process/HostTurn.h"

namespace velta {

// A process here hears its keys and signals without leaving the search.
void GiveHostTurn() {}

}  // namespace velta
