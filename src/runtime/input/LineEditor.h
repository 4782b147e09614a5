#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/input/KeyDecoder.h"
#include "runtime/input/LineInput.h"

namespace velta {

class ConsoleOut;

// What one key did to the line being edited.
enum class EditAction {
  None,  // edited, moved, or ignored
  Refused,  // not taken; a beep was written
  Enter,  // the line is complete
  Break,  // Ctrl-C
  EndOfInput,  // Ctrl-D on an empty line
  Suspend,  // Ctrl-Z: the reader stops the program and calls Reshow after
  Quit,  // Ctrl-backslash: the reader ends the program as a quit signal does
};

// How the line ends after `action`, for a key reader; none while it stays open.
std::optional<LineStatus> LineEndOf(EditAction action);

// The editing state of one keyboard line and the step that applies one key to
// it. Keys come as key codes (ApplyKey), or as terminal bytes (Feed) through
// the key decoder. The echo of every change goes through the console:
// characters with WriteRaw, cursor moves and the beep with WriteControl.
//
// The screen cursor is tracked as an offset from the start of the line. Moving
// right rewrites the characters passed over, moving left uses backspaces within
// a row; a move that crosses rows, or starts from a cursor that waits to wrap
// after the last column (where terminals differ on what a backspace does), goes
// by absolute column with cursor keys. A terminal without escape sequences
// cannot go up, so there edits stay in one row, and from a waiting cursor the
// row is rewritten from its start instead.
class LineEditor {
 public:
  // A fresh, empty line after `prompt`, the text on the screen since the last
  // line end, on a screen `width` columns wide.
  void Begin(std::string_view prompt, int width, bool cursorKeys);
  // The bytes of the terminal's special keys, from its settings.
  void UseTerminalKeys(const TerminalKeys& keys) { decoder_ = KeyDecoder(keys); }

  // The entry point for every key source: one input byte per call, in a
  // terminal's byte sequences (see KeyDecoder); a byte that completes a key
  // applies it. Timeout when no byte followed a partial sequence in time,
  // which KeyPending tells. A reader that waits on a clock waits the same gap
  // while KeyGapOpen, which also covers the LF that may follow a CR.
  EditAction Feed(ConsoleOut& console, unsigned char byte);
  EditAction Timeout(ConsoleOut& console);
  bool KeyPending() const { return decoder_.Pending(); }
  bool KeyGapOpen() const { return decoder_.Pending() || decoder_.AwaitsLineFeed(); }
  // One decoded key.
  EditAction ApplyKey(ConsoleOut& console, KeyCode key);

  // The screen is now `width` columns wide; a terminal reflows the line to it.
  void SetWidth(ConsoleOut& console, int width);
  // The screen cursor to the end of the line, as before the program stops.
  void ParkAtEnd(ConsoleOut& console);
  // The screen cursor back to the editing cursor.
  void ReturnToCursor(ConsoleOut& console) { MoveBack(console, cursor_); }
  // The prompt and the line written anew from the start of the cursor's row
  // (after the program continues, on a screen now `width` wide), the cursor
  // where it was in the line.
  void Reshow(ConsoleOut& console, int width);

  std::string_view Line() const { return line_; }
  std::size_t Cursor() const { return cursor_; }

 private:
  EditAction Apply(ConsoleOut& console, const DecodedKeys& keys);
  std::size_t WordStartBefore(std::size_t at) const;
  std::size_t WordEndAfter(std::size_t at) const;
  void Insert(ConsoleOut& console, char c);
  void Erase(ConsoleOut& console, std::size_t from, std::size_t to);
  void MoveToEnd(ConsoleOut& console);
  void ClearAndReshow(ConsoleOut& console);

  // The echo: Redraw writes line_[shown_, end) and `blanks` blanks after it;
  // MoveBack takes the screen cursor back to the character at `target`.
  void Redraw(ConsoleOut& console, std::size_t end, int blanks);
  void MoveBack(ConsoleOut& console, std::size_t target);
  void SetPendingWrap();

  KeyDecoder decoder_;
  std::string prompt_;
  std::string line_;
  std::size_t cursor_ = 0;  // where the next character goes
  std::size_t shown_ = 0;  // where the screen cursor stands
  bool pendingWrap_ = false;  // the screen cursor sits past the last column of its row
  int startColumn_ = 0;
  int width_ = 80;
  bool cursorKeys_ = true;
};

}  // namespace velta
