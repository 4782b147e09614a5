#include "runtime/input/LineEditor.h"

#include <cstdio>
#include <string>

#include "runtime/console/ConsoleOut.h"
#include "runtime/input/LineInput.h"

namespace velta {

namespace {

bool EndsTheLine(EditAction action) {
  return action != EditAction::None && action != EditAction::Refused;
}

}  // namespace

void LineEditor::Begin(std::string_view prompt, int width, bool cursorKeys) {
  prompt_.assign(prompt);
  line_.clear();
  cursor_ = 0;
  shown_ = 0;
  startColumn_ = static_cast<int>(prompt_.size());
  width_ = width > 0 ? width : ConsoleOut::kWidth;
  cursorKeys_ = cursorKeys;
  decoder_.Restart();
  SetPendingWrap();
}

// A prompt that fills its last row leaves the cursor waiting to wrap.
void LineEditor::SetPendingWrap() {
  const int offset = startColumn_ + static_cast<int>(shown_);
  pendingWrap_ = offset > 0 && offset % width_ == 0;
}

std::optional<LineStatus> LineEndOf(EditAction action) {
  switch (action) {
    case EditAction::Enter:
      return LineStatus::Complete;
    case EditAction::Break:
      return LineStatus::Break;
    case EditAction::EndOfInput:
      return LineStatus::EndOfInput;
    case EditAction::None:
    case EditAction::Refused:
    case EditAction::Suspend:
    case EditAction::Quit:
      break;
  }
  return std::nullopt;
}

EditAction LineEditor::Feed(ConsoleOut& console, unsigned char byte) {
  return Apply(console, decoder_.Feed(byte));
}

EditAction LineEditor::Timeout(ConsoleOut& console) { return Apply(console, decoder_.Timeout()); }

EditAction LineEditor::Apply(ConsoleOut& console, const DecodedKeys& keys) {
  EditAction result = EditAction::None;
  for (int i = 0; i < keys.count; ++i) {
    const EditAction action = ApplyKey(console, keys.keys[i]);
    if (EndsTheLine(action)) return action;
    if (action == EditAction::Refused) result = action;
  }
  return result;
}

EditAction LineEditor::ApplyKey(ConsoleOut& console, KeyCode key) {
  switch (key.key) {
    case Key::Character:
      if (line_.size() >= kMaxLineLength) break;
      Insert(console, key.character);
      return EditAction::None;
    case Key::Foreign:
      // Only plain characters go into the line: a number never needs more.
      break;
    case Key::Enter:
      MoveToEnd(console);
      return EditAction::Enter;
    case Key::Break:
      MoveToEnd(console);
      return EditAction::Break;
    case Key::EndOfInput:
      if (line_.empty()) return EditAction::EndOfInput;
      return ApplyKey(console, {key.otherwise, key.character});
    case Key::Backspace:
      if (cursor_ > 0) Erase(console, cursor_ - 1, cursor_);
      return EditAction::None;
    case Key::Delete:
      Erase(console, cursor_, cursor_ + 1);
      return EditAction::None;
    case Key::Left:
      if (cursor_ > 0) MoveBack(console, --cursor_);
      return EditAction::None;
    case Key::Right:
      if (cursor_ < line_.size()) Redraw(console, ++cursor_, 0);
      return EditAction::None;
    case Key::WordLeft:
      cursor_ = WordStartBefore(cursor_);
      MoveBack(console, cursor_);
      return EditAction::None;
    case Key::WordRight:
      cursor_ = WordEndAfter(cursor_);
      Redraw(console, cursor_, 0);
      return EditAction::None;
    case Key::Home:
      cursor_ = 0;
      MoveBack(console, 0);
      return EditAction::None;
    case Key::End:
      MoveToEnd(console);
      return EditAction::None;
    case Key::ClearBefore:
      Erase(console, 0, cursor_);
      return EditAction::None;
    case Key::ClearAfter:
      Erase(console, cursor_, line_.size());
      return EditAction::None;
    case Key::DeleteWord:
      Erase(console, WordStartBefore(cursor_), cursor_);
      return EditAction::None;
    case Key::DeleteWordAfter:
      Erase(console, cursor_, WordEndAfter(cursor_));
      return EditAction::None;
    case Key::Redraw:
      ClearAndReshow(console);
      return EditAction::None;
    case Key::Suspend:
      return EditAction::Suspend;
    case Key::Quit:
      return EditAction::Quit;
    case Key::Ignored:
      return EditAction::None;
  }
  console.WriteControl("\a");
  return EditAction::Refused;
}

// A word is a run of characters other than blanks. The start of the word
// before `at`, past the blanks between them.
std::size_t LineEditor::WordStartBefore(std::size_t at) const {
  while (at > 0 && line_[at - 1] == ' ') --at;
  while (at > 0 && line_[at - 1] != ' ') --at;
  return at;
}

// The end of the word after `at`, past the blanks before it.
std::size_t LineEditor::WordEndAfter(std::size_t at) const {
  while (at < line_.size() && line_[at] == ' ') ++at;
  while (at < line_.size() && line_[at] != ' ') ++at;
  return at;
}

void LineEditor::Insert(ConsoleOut& console, char c) {
  line_.insert(cursor_, 1, c);
  Redraw(console, line_.size(), 0);
  MoveBack(console, ++cursor_);
}

// Removes line_[from, to) with the cursor left at `from`.
void LineEditor::Erase(ConsoleOut& console, std::size_t from, std::size_t to) {
  if (to > line_.size()) to = line_.size();
  if (from >= to) return;
  cursor_ = from;
  MoveBack(console, from);
  line_.erase(from, to - from);
  // The rest moves to the left; blanks cover the characters it leaves.
  Redraw(console, line_.size(), static_cast<int>(to - from));
  MoveBack(console, cursor_);
}

void LineEditor::MoveToEnd(ConsoleOut& console) {
  cursor_ = line_.size();
  Redraw(console, cursor_, 0);
}

void LineEditor::SetWidth(ConsoleOut& console, int width) {
  if (width <= 0 || width == width_) return;
  width_ = width;
  SetPendingWrap();
  if (!pendingWrap_) return;
  // Reflowed to the new width the cursor falls on a row end, where terminals
  // differ on whether it waits to wrap. Writing the next character (or a
  // blank) brings every terminal to the same cell after it.
  if (shown_ < line_.size()) {
    Redraw(console, shown_ + 1, 0);
  } else {
    Redraw(console, shown_, 1);
  }
  MoveBack(console, cursor_);
}

void LineEditor::ParkAtEnd(ConsoleOut& console) { Redraw(console, line_.size(), 0); }

void LineEditor::Reshow(ConsoleOut& console, int width) {
  if (width > 0) width_ = width;
  // The cursor's row is taken from its start, cleared where that can be done.
  console.WriteControl(cursorKeys_ ? "\r\x1b[J" : "\r", console.Column());
  console.WriteRaw(prompt_);
  shown_ = 0;
  SetPendingWrap();
  Redraw(console, line_.size(), 0);
  MoveBack(console, cursor_);
}

void LineEditor::ClearAndReshow(ConsoleOut& console) {
  if (cursorKeys_) {
    console.WriteControl("\x1b[H\x1b[2J");
  } else {
    // No clearing without escape sequences: the line again on the next row.
    ParkAtEnd(console);
    console.WriteLineEnd();
  }
  Reshow(console, width_);
}

void LineEditor::Redraw(ConsoleOut& console, std::size_t end, int blanks) {
  const std::size_t from = shown_;
  if (end > from) console.WriteRaw(std::string_view(line_).substr(from, end - from));
  if (blanks > 0) console.WriteRaw(std::string(static_cast<std::size_t>(blanks), ' '));
  shown_ = end + static_cast<std::size_t>(blanks);
  // A character written into the last column leaves the cursor there until the
  // next character wraps it.
  if (shown_ > from) SetPendingWrap();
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
  if (!pendingWrap_ && targetRow == row) {
    console.WriteControl(std::string(static_cast<std::size_t>(column - targetColumn), '\b'), back);
  } else if (cursorKeys_) {
    // To the start of the row, up to the target's row, then along it.
    std::string sequence = "\r";
    char moves[32];
    if (targetRow < row) {
      std::snprintf(moves, sizeof moves, "\x1b[%dA", row - targetRow);
      sequence += moves;
    }
    if (targetColumn > 0) {
      std::snprintf(moves, sizeof moves, "\x1b[%dC", targetColumn);
      sequence += moves;
    }
    console.WriteControl(sequence, back);
  } else {
    // To the start of the row and along it by rewriting what is there; a row
    // above is out of reach.
    std::string rewrite;
    if (targetRow == row) {
      for (int at = row * width_; at < there; ++at) {
        rewrite += at < startColumn_ ? prompt_[static_cast<std::size_t>(at)]
                                     : line_[static_cast<std::size_t>(at - startColumn_)];
      }
    }
    console.WriteControl("\r", back + static_cast<int>(rewrite.size()));
    console.WriteRaw(rewrite);
  }
  shown_ = target;
  pendingWrap_ = false;
}

}  // namespace velta
