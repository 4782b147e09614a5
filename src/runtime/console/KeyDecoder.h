#pragma once

namespace velta {

// The keys the line editor acts on, whatever the terminal sent for them.
enum class Key {
  Character,  // a plain ASCII character, in KeyCode::character
  Foreign,  // a character outside plain ASCII: refused
  Enter,
  Backspace,
  Delete,
  Left,
  Right,
  Home,
  End,
  ClearBefore,  // Ctrl-U
  ClearAfter,  // Ctrl-K
  DeleteWord,  // Ctrl-W
  Redraw,  // Ctrl-L
  Break,  // Ctrl-C
  DeleteOrEndOfInput,  // Ctrl-D
  Suspend,  // Ctrl-Z
  Quit,  // Ctrl-backslash
  Ignored,
};

struct KeyCode {
  Key key = Key::Ignored;
  char character = 0;
};

// At most two keys come out of one byte: a byte that cuts a character short
// ends it as a key of its own and is then a key itself.
struct DecodedKeys {
  KeyCode keys[2];
  int count = 0;
};

// Terminal input bytes to keys, one byte per Feed. Escape sequences (ESC [
// ..., ESC O ..., the Linux console's ESC [ [ x) are one key each, those
// without a meaning here Ignored whole; ESC and one more character, or ESC and
// a sequence, is Alt with that key, also ignored whole; a UTF-8 character, whatever its length,
// is one Foreign key. A sequence begun but not finished waits for more bytes
// (Pending); when none come within a few tens of milliseconds the reader calls
// Timeout, which ends it (a lone ESC is then the Escape key, ignored). A
// source that delivers whole keys, such as a console's key events translated
// to these byte sequences, calls Timeout after a key's last byte while the
// decoder is still Pending.
class KeyDecoder {
 public:
  DecodedKeys Feed(unsigned char byte);
  DecodedKeys Timeout();
  bool Pending() const { return state_ != State::Ground; }

 private:
  enum class State { Ground, Escape, Csi, Ss3, ConsoleFunction, Utf8 };

  DecodedKeys Ground(unsigned char byte);
  KeyCode SequenceKey(unsigned char final) const;

  State state_ = State::Ground;
  int parameter_ = 0;  // the first number of a CSI sequence
  bool pastFirstParameter_ = false;
  int sequenceLength_ = 0;  // bytes after ESC [ or ESC O so far
  bool altPrefix_ = false;  // ESC ESC: the sequence that follows is Alt with a key
  int utf8Left_ = 0;  // continuation bytes still expected
  bool utf8Silent_ = false;  // after ESC: Alt with a character, ignored
};

}  // namespace velta
