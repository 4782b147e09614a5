#pragma once
#include <csignal>

namespace velta {

class ConsoleOut;

constexpr int kExitNormal = 0;
constexpr int kExitFatal = 1;
constexpr int kExitBreak = 130;

// The signals that end the program.
inline constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The console that the end of the program flushes and resets.
void SetProgramConsole(ConsoleOut* console);
ConsoleOut* ProgramConsole();

// The terminal backend registers how the terminal gets its input mode back.
using TerminalRestoreFn = void (*)();
void SetTerminalRestore(TerminalRestoreFn restore);
// And how it takes the terminal again after a stop: raw mode where it was.
void SetTerminalResume(TerminalRestoreFn resume);
void RestoreTerminal();

// Flushes and resets the console, restores the terminal and ends the process.
[[noreturn]] void EndProgram(int status);

// A write to the console failed: fault 57, reported on standard error.
[[noreturn]] void ConsoleDeviceFault();

// Ends the process by `signal` with its default action, so that whoever
// started the program sees the signal: the terminal gets its mode back, the
// console is flushed and its attributes reset, then the signal is raised again.
[[noreturn]] void EndBySignal(int signal);

// The signal handler's part for a terminating signal. It ends the program at
// once unless the console is in the middle of changing or writing its buffer,
// or an EndSignalHold is in force: then the signal waits and acts as soon as
// that is over. A second terminating signal while the first waits for the
// console ends the program at once, so a console that takes no more output
// cannot keep it alive.
void HandleEndSignal(int signal);

// The handler for SIGTSTP: the terminal given back as at the end by a signal,
// the process stopped by the signal's default action, and once it continues
// the terminal taken again (input mode, the current colour pair). A stop that
// comes while the console is busy waits for it, as a terminating signal does.
void HandleStopSignal(int signal);

// True when a terminating signal waits to act.
bool EndSignalPending();

// Acts on a waiting terminating signal when nothing holds it any longer, and
// on a waiting stop; the console calls it when it leaves a busy section.
void ActOnPendingEndSignal();

// While one lives, terminating signals wait; the last one to go lets a waiting
// signal act. Around the report, so that a signal never leaves a partial one.
class EndSignalHold {
 public:
  EndSignalHold();
  ~EndSignalHold();
  EndSignalHold(const EndSignalHold&) = delete;
  EndSignalHold& operator=(const EndSignalHold&) = delete;
};

}  // namespace velta
