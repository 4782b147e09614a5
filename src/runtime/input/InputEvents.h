#pragma once

// What reaches the program's input from outside while it waits for a key or
// a line: a break (a SIGINT, a console's Ctrl-C event) while a line is read,
// and a continue after a stop. Set from signal handlers or a console's control
// thread, read by the terminal backend and the reader; all of it is safe there.
namespace velta {

// Whether a line is being read now (see ReadingLine).
void SetReadingLine(bool reading);
bool ReadingLineNow();

// The break for the line being read; ClearBreak as a new line begins.
void RequestBreak();
void ClearBreak();
// True once a break has come during the current or last line.
bool BreakRequested();

// The process was continued after a stop: the line on the screen is to be
// shown again.
void NoteContinued();
// True once after a continue since the last call; ContinuedSince without
// clearing it.
bool TakeContinued();
bool ContinuedSince();

}  // namespace velta
