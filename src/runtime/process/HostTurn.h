#pragma once

namespace velta {

// The search gives the host it runs on a turn now and then. A page hears its
// keys (a Ctrl-C) only while the program has left it a turn; anywhere else the
// program has the machine to itself and this is nothing at all.
#ifdef __EMSCRIPTEN__
void GiveHostTurn();
#else
inline void GiveHostTurn() {}
#endif

}  // namespace velta
