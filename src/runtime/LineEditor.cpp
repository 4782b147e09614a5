#include "runtime/LineEditor.h"

#include <cstdio>
#include <string>

#include "runtime/ConsoleOut.h"
#include "runtime/LineInput.h"

namespace velta {

namespace {

constexpr unsigned char kCtrlA = 0x01, kCtrlB = 0x02, kCtrlC = 0x03, kCtrlD = 0x04, kCtrlE = 0x05,
                        kCtrlF = 0x06, kCtrlH = 0x08, kEscape = 0x1B, kDel = 0x7F;

template <typename Code, typename Key>
struct KeyCode {
  Code code;
  Key key;
};

}  // namespace

void LineEditor::Begin(int startColumn, int width, bool cursorKeys) {
  line_.clear();
  cursor_ = 0;
  shown_ = 0;
  startColumn_ = startColumn;
  width_ = width > 0 ? width : ConsoleOut::kWidth;
  cursorKeys_ = cursorKeys;
  // A prompt that fills its last row leaves the cursor waiting to wrap.
  pendingWrap_ = startColumn_ > 0 && startColumn_ % width_ == 0;
  escape_ = Escape::None;
  escapeParameter_ = 0;
}

EditAction LineEditor::Feed(ConsoleOut& console, unsigned char byte) {
  return escape_ == Escape::None ? FeedPlain(console, byte) : FeedEscape(console, byte);
}

EditAction LineEditor::FeedPlain(ConsoleOut& console, unsigned char byte) {
  static constexpr KeyCode<unsigned char, Key> kControlKeys[] = {
      {kCtrlA, Key::Home}, {kCtrlB, Key::Left}, {kCtrlE, Key::End}, {kCtrlF, Key::Right}};
  switch (byte) {
    case '\r':
    case '\n':
      MoveToEnd(console);
      return EditAction::Enter;
    case kCtrlC:
      MoveToEnd(console);
      return EditAction::Break;
    case kCtrlD:
      if (line_.empty()) return EditAction::EndOfInput;
      DeleteAtCursor(console);
      return EditAction::None;
    case kDel:
    case kCtrlH:
      Backspace(console);
      return EditAction::None;
    case kEscape:
      escape_ = Escape::Started;
      return EditAction::None;
    default:
      break;
  }
  for (const auto& entry : kControlKeys) {
    if (entry.code == byte) {
      ApplyKey(console, entry.key);
      return EditAction::None;
    }
  }
  if (byte < 0x20) return EditAction::None;
  // Only plain characters go into the line: a number never needs more, and a
  // byte from a multi-byte keyboard character would show as something else.
  if (byte >= 0x80 || line_.size() >= kMaxLineLength) {
    console.WriteControl("\a");
    return EditAction::Refused;
  }
  Insert(console, static_cast<char>(byte));
  return EditAction::None;
}

EditAction LineEditor::FeedEscape(ConsoleOut& console, unsigned char byte) {
  // ESC [ <letter> and ESC O <letter>, and ESC [ <number> ~ for the keys that
  // have no letter.
  static constexpr KeyCode<unsigned char, Key> kLetterKeys[] = {
      {'D', Key::Left}, {'C', Key::Right}, {'H', Key::Home}, {'F', Key::End}};
  static constexpr KeyCode<int, Key> kNumberKeys[] = {
      {1, Key::Home}, {3, Key::Delete}, {4, Key::End}, {7, Key::Home}, {8, Key::End}};
  const bool isFinal = byte >= 0x40 && byte <= 0x7E;
  switch (escape_) {
    case Escape::Started:
      if (byte == '[' || byte == 'O') {
        escape_ = byte == '[' ? Escape::Csi : Escape::Ss3;
        escapeParameter_ = 0;
        return EditAction::None;
      }
      break;
    case Escape::Csi:
    case Escape::CsiTail:
      if (byte >= '0' && byte <= '9') {
        if (escape_ == Escape::Csi && escapeParameter_ < 1000) {
          escapeParameter_ = escapeParameter_ * 10 + (byte - '0');
        }
        return EditAction::None;
      }
      if (byte >= 0x20 && byte <= 0x3F) {
        // A second parameter (a modifier such as Ctrl) does not change the key.
        escape_ = Escape::CsiTail;
        return EditAction::None;
      }
      if (isFinal) {
        escape_ = Escape::None;
        Key key = Key::Ignored;
        if (byte == '~') {
          for (const auto& entry : kNumberKeys) {
            if (entry.code == escapeParameter_) key = entry.key;
          }
        } else {
          for (const auto& entry : kLetterKeys) {
            if (entry.code == byte) key = entry.key;
          }
        }
        ApplyKey(console, key);
        return EditAction::None;
      }
      break;
    case Escape::Ss3:
      if (isFinal) {
        escape_ = Escape::None;
        Key key = Key::Ignored;
        for (const auto& entry : kLetterKeys) {
          if (entry.code == byte) key = entry.key;
        }
        ApplyKey(console, key);
        return EditAction::None;
      }
      break;
    case Escape::None:
      break;
  }
  // Not part of a key sequence: the sequence so far is dropped and the byte is
  // taken on its own, so that Ctrl-C or Enter always works.
  escape_ = Escape::None;
  return FeedPlain(console, byte);
}

void LineEditor::ApplyKey(ConsoleOut& console, Key key) {
  switch (key) {
    case Key::Left:
      if (cursor_ > 0) MoveBack(console, --cursor_);
      break;
    case Key::Right:
      if (cursor_ < line_.size()) Redraw(console, ++cursor_, 0);
      break;
    case Key::Home:
      cursor_ = 0;
      MoveBack(console, 0);
      break;
    case Key::End:
      MoveToEnd(console);
      break;
    case Key::Delete:
      DeleteAtCursor(console);
      break;
    case Key::Ignored:
      break;
  }
}

void LineEditor::Insert(ConsoleOut& console, char c) {
  line_.insert(cursor_, 1, c);
  Redraw(console, line_.size(), 0);
  MoveBack(console, ++cursor_);
}

void LineEditor::Backspace(ConsoleOut& console) {
  if (cursor_ == 0) return;
  MoveBack(console, --cursor_);
  DeleteAtCursor(console);
}

void LineEditor::DeleteAtCursor(ConsoleOut& console) {
  if (cursor_ >= line_.size()) return;
  line_.erase(cursor_, 1);
  // The rest moves one to the left; a blank covers the character it leaves.
  Redraw(console, line_.size(), 1);
  MoveBack(console, cursor_);
}

void LineEditor::MoveToEnd(ConsoleOut& console) {
  cursor_ = line_.size();
  Redraw(console, cursor_, 0);
}

void LineEditor::Redraw(ConsoleOut& console, std::size_t end, int blanks) {
  const std::size_t from = shown_;
  if (end > from) console.WriteRaw(std::string_view(line_).substr(from, end - from));
  for (int i = 0; i < blanks; ++i) console.WriteRaw(" ");
  shown_ = end + static_cast<std::size_t>(blanks);
  // A character written into the last column leaves the cursor there until the
  // next character wraps it.
  if (shown_ > from) pendingWrap_ = (startColumn_ + static_cast<int>(shown_)) % width_ == 0;
}

void LineEditor::MoveBack(ConsoleOut& console, std::size_t target) {
  if (target >= shown_) return;
  const int back = static_cast<int>(shown_ - target);
  const int here = startColumn_ + static_cast<int>(shown_);
  const int there = startColumn_ + static_cast<int>(target);
  int row = here / width_;
  int column = here % width_;
  if (pendingWrap_) {
    --row;
    column = width_ - 1;
  }
  const int targetRow = there / width_;
  const int targetColumn = there % width_;
  if (targetRow == row && targetColumn == column && target > 0) {
    // The same cell, but the cursor waits to wrap: step back and rewrite the
    // character before, which leaves it on the cell without the wrap.
    console.WriteControl("\b", back + 1);
    console.WriteRaw(std::string_view(line_).substr(target - 1, 1));
  } else {
    std::string sequence;
    char moves[32];
    if (targetRow == row && targetColumn < column) {
      sequence.assign(static_cast<std::size_t>(column - targetColumn), '\b');
    } else if (cursorKeys_) {
      // To the start of the row, up to the target's row, then along it.
      sequence = "\r";
      if (targetRow < row) {
        std::snprintf(moves, sizeof moves, "\x1b[%dA", row - targetRow);
        sequence += moves;
      }
      if (targetColumn > 0) {
        std::snprintf(moves, sizeof moves, "\x1b[%dC", targetColumn);
        sequence += moves;
      }
    } else {
      // No way up without cursor keys: as far left as this row goes.
      sequence.assign(static_cast<std::size_t>(column), '\b');
    }
    console.WriteControl(sequence, back);
  }
  shown_ = target;
  pendingWrap_ = false;
}

}  // namespace velta
