#pragma once

// The end of the program: the exit statuses, the console it ends on, and what
// it leaves to whoever has the terminal next.
namespace velta {

class ConsoleOut;

constexpr int kExitNormal = 0;
constexpr int kExitFatal = 1;
constexpr int kExitBreak = 130;
constexpr int kExitHangUp = 129;  // the status of an end by SIGHUP

// The console that the end of the program flushes and resets.
void SetProgramConsole(ConsoleOut* console);
ConsoleOut* ProgramConsole();

// What the program leaves to whoever has the terminal next, at an end by a
// signal: the input mode for good, everything the console holds written out,
// the attributes reset. Safe in a signal handler while no HoldSection is in
// force. With `lineEnd` the cursor goes to a new line first, on a terminal:
// for an end while the prompt's line is open.
void GiveTerminalBack(bool lineEnd = false);
// The same at a stop, after which the program takes the terminal again.
void LendTerminal();

// Flushes and resets the console, restores the terminal and ends the process.
[[noreturn]] void EndProgram(int status);

// True once the program has begun to end, by a signal or by EndProgram: a
// stop that comes then gives nothing back and takes nothing again, since
// the terminal has been given back for good. Safe in a signal handler.
bool EndBegun();

}  // namespace velta
