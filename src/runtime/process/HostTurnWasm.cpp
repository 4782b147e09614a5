#include <csignal>

#include "runtime/console/HostWasm.h"
#include "runtime/process/EndSignals.h"
#include "runtime/process/HostTurn.h"

namespace velta {

// Each call is a look at the clock: the page decides whether the time has come
// for its turn.
void GiveHostTurn() {
  // A Ctrl-C typed in the search ends it as SIGINT does on a terminal.
  if (OnPage() && velta_page_give_turn() != 0) EndBySignal(SIGINT);
}

}  // namespace velta
