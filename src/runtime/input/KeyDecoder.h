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
  WordLeft,  // Ctrl-Left, Alt-B
  WordRight,  // Ctrl-Right, Alt-F
  Home,
  End,
  ClearBefore,  // Ctrl-U
  ClearAfter,  // Ctrl-K
  DeleteWord,  // the word before the cursor: Ctrl-W, Alt-Backspace
  DeleteWordAfter,  // Alt-D
  Redraw,  // Ctrl-L
  Break,  // the interrupt key, Ctrl-C
  EndOfInput,  // the end-of-file key, Ctrl-D: on a non-empty line KeyCode::otherwise
  Suspend,  // the suspend key, Ctrl-Z
  Quit,  // the quit key, Ctrl-backslash
  Ignored,
};

struct KeyCode {
  Key key = Key::Ignored;
  char character = 0;
  // For EndOfInput: what the same byte is on a line that is not empty.
  Key otherwise = Key::Ignored;
};

// The bytes that the terminal's settings give to its special keys, or
// kNoKeyByte for one that is disabled. The defaults are the usual bytes, for
// a terminal whose settings cannot be read.
constexpr int kNoKeyByte = -1;
struct TerminalKeys {
  // These keys belong to their bytes alone: disabled, a key's usual byte is
  // an ordinary control key.
  int interrupt = 0x03;  // Ctrl-C
  int quit = 0x1C;  // Ctrl-backslash
  int suspend = 0x1A;  // Ctrl-Z
  int endOfInput = 0x04;  // Ctrl-D
  // These bytes come on top of the editor's own Backspace, Ctrl-U and Ctrl-W.
  int erase = 0x7F;
  int kill = 0x15;
  int wordErase = 0x17;
};

// At most two keys come out of one byte: a byte that cuts a character short
// ends it as a key of its own and is then a key itself.
struct DecodedKeys {
  KeyCode keys[2];
  int count = 0;
};

// Terminal input bytes to keys, one byte per Feed. Escape sequences (ESC [
// ..., ESC O ..., the Linux console's ESC [ [ x) are one key each, those
// without a meaning here Ignored whole; a cursor key with a modifier number
// (ESC [ 1 ; 5 D) is Ctrl-Left or Ctrl-Right, a word move, or else Ignored
// whole. ESC and one more character is Alt with that key: Alt-B, Alt-F,
// Alt-D and Alt-Backspace are word keys, every other one, and ESC and a
// sequence, is ignored whole. A UTF-8 character, whatever its length, is one
// Foreign key. The terminal's special keys are the bytes its settings give
// (TerminalKeys); CR and LF are always Enter, and an LF right after a CR
// belongs to the same Enter (a pasted CR LF), unless the reader called
// Timeout in between.
//
// A sequence begun but not finished waits for more bytes (Pending); when none
// come within a few tens of milliseconds the reader calls Timeout, which ends
// it (a lone ESC is then the Escape key, ignored). A source that delivers
// whole keys, such as a console's key events translated to these byte
// sequences, calls Timeout after a key's last byte while the decoder is still
// Pending.
class KeyDecoder {
 public:
  KeyDecoder() = default;
  explicit KeyDecoder(const TerminalKeys& keys) : keys_(keys) {}

  DecodedKeys Feed(unsigned char byte);
  DecodedKeys Timeout();
  bool Pending() const { return state_ != State::Ground; }
  // An Enter came as CR: an LF now is part of it. The reader waits the same
  // gap for it as for the rest of a sequence, then calls Timeout.
  bool AwaitsLineFeed() const { return afterCarriageReturn_; }
  // Any sequence begun is dropped; the settings and a CR's claim on the next
  // LF stay, as a new line begins.
  void Restart() { state_ = State::Ground; }

 private:
  enum class State { Ground, Escape, Csi, Ss3, ConsoleFunction, Utf8 };

  DecodedKeys Ground(unsigned char byte);
  Key SettingsKey(unsigned char byte) const;
  KeyCode SequenceKey(unsigned char final) const;

  TerminalKeys keys_;
  State state_ = State::Ground;
  int parameters_[2] = {0, 0};  // the first two numbers of a CSI or SS3 sequence
  int parameterCount_ = 0;  // numbers begun so far, the one after each ";" too
  int sequenceLength_ = 0;  // bytes after ESC [ or ESC O so far
  bool altPrefix_ = false;  // ESC ESC: the sequence that follows is Alt with a key
  int utf8Left_ = 0;  // continuation bytes still expected
  bool utf8Silent_ = false;  // after ESC: Alt with a character, ignored
  bool afterCarriageReturn_ = false;  // the last key was Enter as CR
};

}  // namespace velta
