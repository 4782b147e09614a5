#pragma once

// The program's input, written once above the terminal seam: the line editor
// on a terminal (KeyboardLineReader), the stream reader otherwise
// (StreamInput), the key wait after "*Break*" (WaitForKey), and what reaches a
// reader from outside: the suspend and quit keys, which those who handle the
// signals hook in.
namespace velta {

class ConsoleOut;
class ConsoleIn;

// The input for the console it runs on: the line editor, in raw mode while a
// line is read, when both standard streams are a terminal; the stream reader
// otherwise.
ConsoleIn& OpenProgramInput(ConsoleOut& console);

// True when OpenProgramInput chose the line editor.
bool ReadsTheKeyboard();

// After "*Break*" on the terminal: "Hit any key to return to system", a short
// pause, the keys typed ahead dropped, then one whole key.
void WaitForKey(ConsoleOut& console);

// The time in which a line is being read: a break there (a SIGINT, a console's
// Ctrl-C event) does not end the program but asks the reader to end the line
// with a Break (see InputEvents).
class ReadingLine {
 public:
  ReadingLine();
  ~ReadingLine();
  ReadingLine(const ReadingLine&) = delete;
  ReadingLine& operator=(const ReadingLine&) = delete;
};

// What the suspend key (Ctrl-Z) and the quit key (Ctrl-backslash) do, with the
// cursor parked after the line; none set: the key does nothing. The suspend
// hook returns once the program is continued (or was never stopped), the quit
// hook when the quit is ignored.
using InputKeyHook = void (*)();
void SetSuspendHook(InputKeyHook hook);
void SetQuitHook(InputKeyHook hook);

// What a read does that finds the terminal hung up: the hook does not return.
// None set: the read ends as at the end of input.
void SetHangUpHook(InputKeyHook hook);

}  // namespace velta
