#include "runtime/console/KeyDecoder.h"

#include <cstddef>

namespace velta {

namespace {

constexpr unsigned char kEscape = 0x1B, kDel = 0x7F;

template <typename Code>
struct KeyOf {
  Code code;
  Key key;
};

// The control characters that are keys; every other one is ignored.
constexpr KeyOf<unsigned char> kControlKeys[] = {
    {0x01, Key::Home},       {0x02, Key::Left},
    {0x03, Key::Break},      {0x04, Key::DeleteOrEndOfInput},
    {0x05, Key::End},        {0x06, Key::Right},
    {0x08, Key::Backspace},  {'\n', Key::Enter},
    {0x0B, Key::ClearAfter}, {0x0C, Key::Redraw},
    {'\r', Key::Enter},      {0x15, Key::ClearBefore},
    {0x17, Key::DeleteWord}, {0x1A, Key::Suspend},
    {0x1C, Key::Quit},       {kDel, Key::Backspace}};

// ESC [ <letter> and ESC O <letter>, and ESC [ <number> ~ for the keys that
// have no letter.
constexpr KeyOf<unsigned char> kLetterKeys[] = {
    {'D', Key::Left}, {'C', Key::Right}, {'H', Key::Home}, {'F', Key::End}};
constexpr KeyOf<int> kNumberKeys[] = {
    {1, Key::Home}, {3, Key::Delete}, {4, Key::End}, {7, Key::Home}, {8, Key::End}};

template <typename Code, std::size_t n>
Key Lookup(const KeyOf<Code> (&table)[n], Code code) {
  for (const auto& entry : table) {
    if (entry.code == code) return entry.key;
  }
  return Key::Ignored;
}

DecodedKeys One(KeyCode key) {
  DecodedKeys out;
  out.keys[0] = key;
  out.count = 1;
  return out;
}

DecodedKeys None() { return DecodedKeys{}; }

bool IsFinal(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }
bool IsParameterOrIntermediate(unsigned char byte) { return byte >= 0x20 && byte <= 0x3F; }
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Continuation bytes after a UTF-8 lead byte; 0 for a byte that stands alone.
int ContinuationsAfter(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return 0;
}

}  // namespace

DecodedKeys KeyDecoder::Ground(unsigned char byte) {
  if (byte == kEscape) {
    state_ = State::Escape;
    altPrefix_ = false;
    return None();
  }
  if (byte < 0x20 || byte == kDel) return One({Lookup(kControlKeys, byte), 0});
  if (byte < 0x80) return One({Key::Character, static_cast<char>(byte)});
  utf8Left_ = ContinuationsAfter(byte);
  if (utf8Left_ == 0) return One({Key::Foreign, 0});
  utf8Silent_ = false;
  state_ = State::Utf8;
  return None();
}

KeyCode KeyDecoder::SequenceKey(unsigned char final) const {
  if (state_ == State::Csi && final == '~') return {Lookup(kNumberKeys, parameter_), 0};
  if (state_ == State::Ss3) {
    // The numeric keypad in application mode: ESC O M is its Enter, ESC O j
    // to ESC O y its * + , - . / and digits.
    if (final == 'M') return {Key::Enter, 0};
    if (final >= 'j' && final <= 'y') return {Key::Character, static_cast<char>(final - 0x40)};
  }
  return {Lookup(kLetterKeys, final), 0};
}

DecodedKeys KeyDecoder::Feed(unsigned char byte) {
  switch (state_) {
    case State::Ground:
      return Ground(byte);
    case State::Escape:
      if (byte == kEscape && !altPrefix_) {
        altPrefix_ = true;  // Alt with a key that is itself a sequence
        return None();
      }
      if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::Csi : State::Ss3;
        parameter_ = 0;
        pastFirstParameter_ = false;
        sequenceLength_ = 0;
        return None();
      }
      if (byte >= 0x20 && byte <= kDel) {
        state_ = State::Ground;  // Alt with a character, or Alt-Backspace
        return One({Key::Ignored, 0});
      }
      if (byte >= 0x80 && ContinuationsAfter(byte) > 0) {
        utf8Left_ = ContinuationsAfter(byte);
        utf8Silent_ = true;
        state_ = State::Utf8;
        return None();
      }
      break;
    case State::ConsoleFunction:
      state_ = State::Ground;
      if (byte >= 0x20 && byte < kDel) return One({Key::Ignored, 0});
      break;
    case State::Csi:
    case State::Ss3:
      // The function keys of the Linux console: ESC [ [ and one letter.
      if (state_ == State::Csi && sequenceLength_++ == 0 && byte == '[') {
        state_ = State::ConsoleFunction;
        return None();
      }
      if (byte >= '0' && byte <= '9') {
        if (!pastFirstParameter_ && parameter_ < 1000) parameter_ = parameter_ * 10 + (byte - '0');
        return None();
      }
      if (IsParameterOrIntermediate(byte)) {
        // A second parameter (a modifier such as Ctrl) does not change the key.
        pastFirstParameter_ = true;
        return None();
      }
      if (IsFinal(byte)) {
        const KeyCode key = altPrefix_ ? KeyCode{} : SequenceKey(byte);
        state_ = State::Ground;
        return One(key);
      }
      break;
    case State::Utf8:
      if (IsContinuation(byte)) {
        if (--utf8Left_ > 0) return None();
        state_ = State::Ground;
        return One({utf8Silent_ ? Key::Ignored : Key::Foreign, 0});
      }
      // Cut short: what came is one character, and the byte is taken on its own.
      {
        const bool silent = utf8Silent_;
        state_ = State::Ground;
        DecodedKeys out = Ground(byte);
        if (silent) return out;
        if (out.count == 1) out.keys[1] = out.keys[0];
        out.keys[0] = {Key::Foreign, 0};
        ++out.count;
        return out;
      }
  }
  // Not part of a key sequence: the sequence so far is dropped and the byte is
  // taken on its own, so that Ctrl-C or Enter always works.
  state_ = State::Ground;
  return Ground(byte);
}

DecodedKeys KeyDecoder::Timeout() {
  const State was = state_;
  state_ = State::Ground;
  switch (was) {
    case State::Ground:
      return None();
    case State::Utf8:
      return One({utf8Silent_ ? Key::Ignored : Key::Foreign, 0});
    case State::Escape:
    case State::Csi:
    case State::Ss3:
    case State::ConsoleFunction:
      break;
  }
  return One({Key::Ignored, 0});
}

}  // namespace velta
