#include <csignal>

#include "runtime/console/HostWasm.h"
#include "runtime/process/EndSignals.h"
#include "runtime/process/HostTurn.h"

namespace velta {

namespace {
// Candidates between two looks at the clock; the page then decides whether
// the time has come for its turn.
constexpr int kCandidatesPerLook = 256;
int untilLook = kCandidatesPerLook;
}  // namespace

void GiveHostTurn() {
  if (--untilLook > 0) return;
  untilLook = kCandidatesPerLook;
  // A Ctrl-C typed in the search ends it as SIGINT does on a terminal.
  if (OnPage() && velta_page_let_run() != 0) EndBySignal(SIGINT);
}

}  // namespace velta
