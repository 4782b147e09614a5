#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/input/LineEditor.h"

namespace velta {

class ConsoleOut;

// One key event of a Windows console, as its input record gives it. Plain data,
// so that the translation below builds and is tested on every platform.
struct ConsoleKeyEvent {
  bool keyDown = true;
  std::uint16_t repeatCount = 1;
  std::uint16_t virtualKey = 0;
  char16_t character = 0;  // the UTF-16 unit the key types; 0 for none
  std::uint32_t controlKeys = 0;  // Ctrl, Alt and Shift flags
};

// The flags and virtual key codes of the console's key events.
namespace key {
constexpr std::uint32_t kRightAlt = 0x0001, kLeftAlt = 0x0002, kRightCtrl = 0x0004, kLeftCtrl = 0x0008,
                        kShift = 0x0010;
constexpr std::uint16_t kBack = 0x08, kReturn = 0x0D, kMenu = 0x12, kPageUp = 0x21, kPageDown = 0x22,
                        kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28,
                        kInsert = 0x2D, kDelete = 0x2E;
}  // namespace key

constexpr std::size_t kMaxKeyBytes = 16;

// Turns key events into the bytes that a terminal sends for the same keys, so
// that one line editor serves both: cursor keys as escape sequences (with the
// modifier parameter when Shift, Alt or Ctrl is held), Backspace as DEL, Enter
// as CR, Alt with a character as ESC and the character, other characters as
// UTF-8. Ctrl-Z on an empty line is end of input, as Ctrl-D; elsewhere it does
// nothing. A character outside the basic plane comes as two events; the first
// is held until the second.
class KeyEventTranslator {
 public:
  // Writes the bytes for one press into `bytes`; returns how many.
  std::size_t Translate(const ConsoleKeyEvent& event, bool lineEmpty, char (&bytes)[kMaxKeyBytes]);

 private:
  char16_t highSurrogate_ = 0;
};

// The bytes of key events as a byte reader takes them, one press at a time:
// a backend that reads a console's events hands the line editor the bytes of
// each press in turn, and a press is whole (a lone Escape is the key, not the
// start of a sequence still on its way).
class KeyEventBytes {
 public:
  // A new event: its repeat count of presses, none of them taken yet.
  void Start(const ConsoleKeyEvent& event);
  // True while the current press has bytes not yet taken.
  bool InPress() const { return next_ < count_; }
  // The next byte, of the current press or of the event's next one, which is
  // translated with the line as it stands then (`lineEmpty`); false when the
  // event has no more.
  bool Next(bool lineEmpty, unsigned char& byte);

 private:
  KeyEventTranslator translator_;
  ConsoleKeyEvent event_;
  int pressesLeft_ = 0;
  char bytes_[kMaxKeyBytes] = {};
  std::size_t count_ = 0;
  std::size_t next_ = 0;
};

// Feeds every press of one event (its repeat count) to the editor. Returns the
// first action that ends the line, otherwise Refused when a byte was refused,
// otherwise None.
EditAction FeedKeyEvent(LineEditor& editor, ConsoleOut& console, KeyEventBytes& keys,
                        const ConsoleKeyEvent& event);

}  // namespace velta
