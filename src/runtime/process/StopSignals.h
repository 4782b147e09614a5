#pragma once

// The stop of the program by its terminal's job control.
namespace velta {

class ConsoleOut;

// Ctrl-Z on a terminal, or SIGTSTP from elsewhere: the terminal is given back
// as at an end by a signal (input mode, everything written, ESC[0m), the
// process stops by the signal's default action, and once it is continued the
// terminal is taken again: the program's input mode comes back and the
// console sends its current colour pair again. A stop that comes inside a
// HoldSection waits for its end, as a terminating signal does. Installed only
// where there is a terminal to give back (standard input or `console`) and
// SIGTSTP is not ignored (a shell without job control); returns whether it
// was. A Windows console has no stop.
bool InstallStopHandlers(const ConsoleOut& console);

}  // namespace velta
