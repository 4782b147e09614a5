#include "runtime/input/KeyEvents.h"

#include <cstdio>

#include "runtime/console/Utf8.h"

namespace velta {

namespace {

constexpr char kEscape = 0x1B, kCtrlC = 0x03, kCtrlD = 0x04, kCtrlZ = 0x1A, kCtrlBackslash = 0x1C,
               kDel = 0x7F;

// Keys without a character, as the final byte of ESC [ ... <letter> or the
// number of ESC [ <number> ~.
struct CursorKey {
  std::uint16_t virtualKey;
  char letter;  // 0 for a numbered key
  int number;
};
constexpr CursorKey kCursorKeys[] = {
    {key::kLeft, 'D', 0}, {key::kRight, 'C', 0},  {key::kUp, 'A', 0},   {key::kDown, 'B', 0},
    {key::kHome, 'H', 0}, {key::kEnd, 'F', 0},    {key::kInsert, 0, 2}, {key::kDelete, 0, 3},
    {key::kPageUp, 0, 5}, {key::kPageDown, 0, 6},
};

// The xterm modifier parameter: 1 plus 1 for Shift, 2 for Alt, 4 for Ctrl.
int ModifierOf(std::uint32_t controlKeys) {
  int modifier = 1;
  if ((controlKeys & key::kShift) != 0) modifier += 1;
  if ((controlKeys & (key::kLeftAlt | key::kRightAlt)) != 0) modifier += 2;
  if ((controlKeys & (key::kLeftCtrl | key::kRightCtrl)) != 0) modifier += 4;
  return modifier;
}

std::size_t CursorSequence(const CursorKey& cursor, int modifier, char (&bytes)[kMaxKeyBytes]) {
  int n;
  if (cursor.letter != 0) {
    n = modifier == 1 ? std::snprintf(bytes, sizeof bytes, "\x1b[%c", cursor.letter)
                      : std::snprintf(bytes, sizeof bytes, "\x1b[1;%d%c", modifier, cursor.letter);
  } else {
    n = modifier == 1 ? std::snprintf(bytes, sizeof bytes, "\x1b[%d~", cursor.number)
                      : std::snprintf(bytes, sizeof bytes, "\x1b[%d;%d~", cursor.number, modifier);
  }
  return static_cast<std::size_t>(n);
}

}  // namespace

std::size_t KeyEventTranslator::Translate(const ConsoleKeyEvent& event, bool lineEmpty,
                                          char (&bytes)[kMaxKeyBytes]) {
  // A character typed as Alt and digits on the keypad arrives with the release of Alt.
  const bool altCode = !event.keyDown && event.virtualKey == key::kMenu && event.character != 0;
  if (!event.keyDown && !altCode) return 0;
  if (event.character == 0 || event.virtualKey == key::kDelete) {
    for (const CursorKey& cursor : kCursorKeys) {
      if (cursor.virtualKey == event.virtualKey) {
        return CursorSequence(cursor, ModifierOf(event.controlKeys), bytes);
      }
    }
    return 0;  // Shift, Ctrl, Alt alone, function keys
  }
  char32_t c = event.character;
  if (c >= 0xD800 && c < 0xDC00) {
    highSurrogate_ = event.character;
    return 0;
  }
  if (c >= 0xDC00 && c < 0xE000) {
    if (highSurrogate_ == 0) return 0;
    c = 0x10000 + ((static_cast<char32_t>(highSurrogate_) - 0xD800) << 10) + (c - 0xDC00);
  }
  highSurrogate_ = 0;
  if (event.virtualKey == key::kBack) c = kDel;
  if (event.virtualKey == key::kReturn) c = '\r';
  if (c == static_cast<char32_t>(kCtrlZ)) {
    if (!lineEmpty) return 0;
    c = kCtrlD;
  }
  // A console has no job control and no quit key: Ctrl-Z is handled above, and
  // Ctrl-backslash, which stops or quits a program on a terminal, types nothing.
  if (c == static_cast<char32_t>(kCtrlBackslash)) return 0;
  std::size_t n = 0;
  // Alt and a character, as a terminal's meta key sends it; AltGr (Ctrl and
  // Alt together) only chooses the character.
  const bool ctrl = (event.controlKeys & (key::kLeftCtrl | key::kRightCtrl)) != 0;
  const bool alt = (event.controlKeys & (key::kLeftAlt | key::kRightAlt)) != 0;
  if (alt && !ctrl && !altCode && c != static_cast<char32_t>(kCtrlC)) bytes[n++] = kEscape;
  return n + EncodeUtf8(c, bytes + n);
}

void KeyEventBytes::Start(const ConsoleKeyEvent& event) {
  event_ = event;
  pressesLeft_ = event.repeatCount > 0 ? event.repeatCount : 1;
  count_ = next_ = 0;
}

bool KeyEventBytes::Next(bool lineEmpty, unsigned char& byte) {
  while (next_ == count_) {
    if (pressesLeft_ == 0) return false;
    --pressesLeft_;
    count_ = translator_.Translate(event_, lineEmpty, bytes_);
    next_ = 0;
  }
  byte = static_cast<unsigned char>(bytes_[next_++]);
  return true;
}

EditAction FeedKeyEvent(LineEditor& editor, ConsoleOut& console, KeyEventBytes& keys,
                        const ConsoleKeyEvent& event) {
  EditAction result = EditAction::None;
  keys.Start(event);
  for (;;) {
    EditAction action = EditAction::None;
    unsigned char byte = 0;
    if (!keys.InPress() && editor.KeyPending()) {
      action = editor.Timeout(console);  // the press is whole
    } else if (keys.Next(editor.Line().empty(), byte)) {
      action = editor.Feed(console, byte);
    } else {
      return result;
    }
    if (LineEndOf(action)) return action;
    if (action == EditAction::Refused) result = EditAction::Refused;
  }
}

}  // namespace velta
