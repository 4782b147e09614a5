#pragma once
#include "runtime/input/KeyDecoder.h"

// The terminal seam: the few platform calls that the program's input needs
// from a terminal (a Windows console), and nothing more. The reader above it
// (ProgramInput) is written once; each platform's file holds only its calls.

namespace velta {

// Takes standard input as the terminal when it is one, its own mode kept for
// giving back; true when it is. Also readies what a break needs to wake a
// read, on a terminal or not.
bool OpenTerminalInput();
// True once OpenTerminalInput found a terminal.
bool TerminalInputOpen();

// The bytes of the terminal's own special keys (the break, the end of input,
// the stop, the quit, erase, kill and word erase) as its settings give them
// when it was opened; the usual bytes where it has no such settings.
TerminalKeys TerminalSpecialKeys();

// Keys one at a time with no echo, the break key among them, while a line is
// edited or a key awaited; and the terminal's own mode again.
void EnterRawMode();
void LeaveRawMode();

// KeyWithoutBytes: a key was pressed that types nothing (Shift alone on a
// console); a POSIX terminal sends no such thing.
enum class TerminalInput { Byte, KeyWithoutBytes, Timeout, Interrupted, Gone, Failed };

// The next byte of the keys typed, waiting at most `timeoutMs` (-1: no limit).
// Interrupted when a break or a continue after a stop came first (see
// InputEvents), Gone when the terminal is, Failed (errno set) when the read
// failed otherwise. `lineEmpty` tells a platform whose keys mean something
// else on an empty line (a console's Ctrl-Z).
TerminalInput NextTerminalByte(int timeoutMs, bool lineEmpty, unsigned char& byte);

// After a read that gave nothing (Gone, or no byte of a stream read): true
// when the terminal has hung up, rather than given an end of input (Ctrl-D in
// its own line mode).
bool TerminalHungUp();

// The columns of the screen as it is now.
int TerminalWidth();

// Keys typed ahead and not yet read are dropped.
void DiscardPendingInput();

// Waits `milliseconds`, whatever is typed meanwhile.
void PauseFor(int milliseconds);

// Waits until a stream that is not a raw terminal can be read: true, or false
// for a break that came first.
bool WaitForStreamInput(int fd);

// The break reaches a read under way: a Windows console's stream read is
// cancelled until the reader has left it, and its key wait woken. A POSIX
// signal interrupts the read itself. ResetBreakWake before a line is read.
void WakeReadForBreak();
void ResetBreakWake();

// Safe in a signal handler or on another thread. The terminal as the program
// found it, at an end or a stop (raw mode stays wanted, for a continue); and
// after a stop, raw mode again where it was.
void RestoreTerminal();
void ResumeTerminal();
// The same for good, at an end: raw mode is no longer wanted, so that no
// continue or resume that comes during the end takes the terminal again.
void ReleaseTerminal();

}  // namespace velta
