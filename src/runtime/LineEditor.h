#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace velta {

class ConsoleOut;

// What one key did to the line being edited.
enum class EditAction {
  None,  // edited, moved, or ignored
  Refused,  // not taken; a beep was written
  Enter,  // the line is complete
  Break,  // Ctrl-C
  EndOfInput,  // Ctrl-D on an empty line
};

// The editing state of one keyboard line and the step that applies one input
// byte to it. The echo of every change goes through the console: characters
// with WriteRaw, cursor moves and the beep with WriteControl. Escape sequences
// arrive one byte at a time; the editor remembers how far one has got.
//
// The screen cursor is tracked as an offset from the start of the line. Moving
// right rewrites the characters passed over, moving left uses backspaces within
// a row; only when a move crosses rows upwards are cursor keys needed, which a
// terminal without escape sequences cannot do, so there edits stay in one row.
class LineEditor {
 public:
  // A fresh, empty line that starts `startColumn` characters after the last
  // line end, on a screen `width` columns wide.
  void Begin(int startColumn, int width, bool cursorKeys);

  EditAction Feed(ConsoleOut& console, unsigned char byte);

  std::string_view Line() const { return line_; }
  std::size_t Cursor() const { return cursor_; }

 private:
  enum class Escape { None, Started, Csi, CsiTail, Ss3 };
  enum class Key { Left, Right, Home, End, Delete, Ignored };

  EditAction FeedPlain(ConsoleOut& console, unsigned char byte);
  EditAction FeedEscape(ConsoleOut& console, unsigned char byte);
  void ApplyKey(ConsoleOut& console, Key key);

  void Insert(ConsoleOut& console, char c);
  void Backspace(ConsoleOut& console);
  void DeleteAtCursor(ConsoleOut& console);
  void MoveToEnd(ConsoleOut& console);

  // The echo: Redraw writes line_[shown_, end) and `blanks` blanks after it;
  // MoveBack takes the screen cursor back to the character at `target`.
  void Redraw(ConsoleOut& console, std::size_t end, int blanks);
  void MoveBack(ConsoleOut& console, std::size_t target);

  std::string line_;
  std::size_t cursor_ = 0;  // where the next character goes
  std::size_t shown_ = 0;  // where the screen cursor stands
  bool pendingWrap_ = false;  // the screen cursor sits past the last column of its row
  int startColumn_ = 0;
  int width_ = 80;
  bool cursorKeys_ = true;
  Escape escape_ = Escape::None;
  int escapeParameter_ = 0;
};

}  // namespace velta
