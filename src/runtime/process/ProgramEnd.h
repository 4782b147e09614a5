#pragma once

namespace velta {

class ConsoleOut;

constexpr int kExitNormal = 0;
constexpr int kExitFatal = 1;
constexpr int kExitBreak = 130;
constexpr int kExitHangUp = 129;  // the status of an end by SIGHUP

// The console that the end of the program flushes and resets.
void SetProgramConsole(ConsoleOut* console);
ConsoleOut* ProgramConsole();
// True while that console is changing or writing out its buffer, where a
// signal that ends or stops the program has to wait.
bool ProgramConsoleBusy();

// The terminal backend registers how the terminal gets its input mode back.
using TerminalRestoreFn = void (*)();
void SetTerminalRestore(TerminalRestoreFn restore);
void RestoreTerminal();

// What the program leaves to whoever has the terminal next, at an end by a
// signal or at a stop: the input mode, everything the console holds written
// out, the attributes reset. Safe in a signal handler while the console is
// not busy. With `lineEnd` the cursor goes to a new line first, on a
// terminal: for an end while the prompt's line is open.
void GiveTerminalBack(bool lineEnd = false);

// Flushes and resets the console, restores the terminal and ends the process.
[[noreturn]] void EndProgram(int status);

// A write to the console failed: fault 57, reported on standard error.
[[noreturn]] void ConsoleDeviceFault();

}  // namespace velta
