#pragma once

namespace velta {

// The search gives the host it runs on a turn now and then: every
// kCandidatesPerHostTurn candidates. A page hears its keys (a Ctrl-C) only
// while the program has left it a turn; anywhere else the program has the
// machine to itself and the turn is nothing at all.
constexpr int kCandidatesPerHostTurn = 256;
void GiveHostTurn();

}  // namespace velta
