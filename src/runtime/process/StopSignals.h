#pragma once

#include "runtime/process/ProgramEnd.h"

namespace velta {

// Ctrl-Z on a terminal, or SIGTSTP from elsewhere: the terminal is given back
// as at an end by a signal (input mode, everything written, ESC[0m), the
// process stops by the signal's default action, and once it is continued the
// terminal is taken again: `resume` restores the program's input mode and the
// console sends its current colour pair again. A stop that comes while the
// console is in the middle of its buffer waits for it, as a terminating signal
// does. Installed only when SIGTSTP is not ignored (a shell without job
// control); returns whether it was.
bool InstallStopHandlers(TerminalRestoreFn resume);

// Acts on a waiting stop; the console calls it when it leaves a busy section.
void ActOnPendingStop();

// True once after the process was continued (SIGCONT) since the last call, by
// whatever had stopped it: the line on the screen is to be shown again.
bool TakeContinued();
// The same without clearing it.
bool ContinuedSince();

}  // namespace velta
