#include "runtime/input/KeyDecoder.h"

#include <cstddef>

namespace velta {

namespace {

constexpr unsigned char kEscape = 0x1B, kDel = 0x7F, kCtrlH = 0x08;

template <typename Code>
struct KeyOf {
  Code code;
  Key key;
};

// The editor's own control keys; every other control character is ignored.
// The terminal's special keys (the break, the end of input, the stop and the
// quit) are not here: they come from its settings.
constexpr KeyOf<unsigned char> kControlKeys[] = {
    {0x01, Key::Home},     {0x02, Key::Left},        {0x04, Key::Delete},      {0x05, Key::End},
    {0x06, Key::Right},    {kCtrlH, Key::Backspace}, {'\n', Key::Enter},       {0x0B, Key::ClearAfter},
    {0x0C, Key::Redraw},   {'\r', Key::Enter},       {0x15, Key::ClearBefore}, {0x17, Key::DeleteWord},
    {kDel, Key::Backspace}};

// ESC [ <letter> and ESC O <letter>, and ESC [ <number> ~ for the keys that
// have no letter.
constexpr KeyOf<unsigned char> kLetterKeys[] = {
    {'D', Key::Left}, {'C', Key::Right}, {'H', Key::Home}, {'F', Key::End}};
constexpr KeyOf<int> kNumberKeys[] = {
    {1, Key::Home}, {3, Key::Delete}, {4, Key::End}, {7, Key::Home}, {8, Key::End}};

// Alt with a character: ESC and the character.
constexpr KeyOf<unsigned char> kAltKeys[] = {{'b', Key::WordLeft},        {'B', Key::WordLeft},
                                             {'f', Key::WordRight},       {'F', Key::WordRight},
                                             {'d', Key::DeleteWordAfter}, {'D', Key::DeleteWordAfter},
                                             {kDel, Key::DeleteWord},     {kCtrlH, Key::DeleteWord}};

// The xterm modifier number of Ctrl alone; 1 is no modifier.
constexpr int kCtrlModifier = 5;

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

// What a byte below 128 is when no setting claims it.
KeyCode OrdinaryKey(unsigned char byte) {
  if (byte < 0x20 || byte == kDel) return {Lookup(kControlKeys, byte), 0};
  if (byte < 0x80) return {Key::Character, static_cast<char>(byte)};
  return {Key::Foreign, 0};
}

}  // namespace

// The key that the terminal's settings give a byte, Ignored for none; CR and
// LF stay Enter whatever the settings say.
Key KeyDecoder::SettingsKey(unsigned char byte) const {
  if (byte == '\r' || byte == '\n') return Key::Ignored;
  const KeyOf<int> settings[] = {{keys_.interrupt, Key::Break},     {keys_.quit, Key::Quit},
                                 {keys_.suspend, Key::Suspend},     {keys_.endOfInput, Key::EndOfInput},
                                 {keys_.erase, Key::Backspace},     {keys_.kill, Key::ClearBefore},
                                 {keys_.wordErase, Key::DeleteWord}};
  return Lookup(settings, static_cast<int>(byte));
}

DecodedKeys KeyDecoder::Ground(unsigned char byte) {
  afterCarriageReturn_ = byte == '\r';
  // A byte with a setting has that key, even one that would begin a sequence.
  if (const Key key = SettingsKey(byte); key != Key::Ignored) {
    if (key != Key::EndOfInput) return One({key, 0});
    const KeyCode ordinary = OrdinaryKey(byte);
    return One({key, ordinary.character, ordinary.key});
  }
  if (byte == kEscape) {
    state_ = State::Escape;
    altPrefix_ = false;
    return None();
  }
  if (byte < 0x80) return One(OrdinaryKey(byte));
  utf8Left_ = ContinuationsAfter(byte);
  if (utf8Left_ == 0) return One({Key::Foreign, 0});
  utf8Silent_ = false;
  state_ = State::Utf8;
  return None();
}

KeyCode KeyDecoder::SequenceKey(unsigned char final) const {
  if (state_ == State::Csi && final == '~') {
    const Key key = Lookup(kNumberKeys, parameters_[0]);
    // A modifier (ESC [ 3 ; 5 ~) leaves no key of these.
    return {parameterCount_ > 1 && parameters_[1] > 1 ? Key::Ignored : key, 0};
  }
  if (state_ == State::Ss3) {
    // The numeric keypad in application mode: ESC O M is its Enter, ESC O j
    // to ESC O y its * + , - . / and digits.
    if (final == 'M') return {Key::Enter, 0};
    if (final >= 'j' && final <= 'y') return {Key::Character, static_cast<char>(final - 0x40)};
    // Ctrl-Left and Ctrl-Right as rxvt sends them.
    if (final == 'd') return {Key::WordLeft, 0};
    if (final == 'c') return {Key::WordRight, 0};
  }
  const Key key = Lookup(kLetterKeys, final);
  // The modifier is the second number (ESC [ 1 ; 5 D), or a first one that is
  // not 1 (ESC [ 5 D, ESC O 5 D).
  const int modifier = parameterCount_ > 1 ? parameters_[1] : parameters_[0];
  if (modifier <= 1) return {key, 0};
  if (modifier == kCtrlModifier && key == Key::Left) return {Key::WordLeft, 0};
  if (modifier == kCtrlModifier && key == Key::Right) return {Key::WordRight, 0};
  return {Key::Ignored, 0};  // never the plain key
}

DecodedKeys KeyDecoder::Feed(unsigned char byte) {
  // An LF right after a CR completes the Enter that the CR was.
  if (afterCarriageReturn_) {
    afterCarriageReturn_ = false;
    if (byte == '\n' && state_ == State::Ground) return None();
  }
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
        parameters_[0] = parameters_[1] = 0;
        parameterCount_ = 0;
        sequenceLength_ = 0;
        return None();
      }
      if ((byte >= 0x20 && byte <= kDel) || byte == kCtrlH) {
        state_ = State::Ground;  // Alt with a character, or Alt-Backspace
        return One({altPrefix_ ? Key::Ignored : Lookup(kAltKeys, byte), 0});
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
        if (parameterCount_ == 0) parameterCount_ = 1;
        if (parameterCount_ <= 2) {
          int& parameter = parameters_[parameterCount_ - 1];
          if (parameter < 1000) parameter = parameter * 10 + (byte - '0');
        }
        return None();
      }
      if (byte == ';') {
        // An empty first number is 1, as in ESC [ ; 5 D.
        if (parameterCount_ == 0) parameters_[0] = 1;
        parameterCount_ = parameterCount_ == 0 ? 2 : parameterCount_ + 1;
        return None();
      }
      if (IsParameterOrIntermediate(byte)) return None();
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
  afterCarriageReturn_ = false;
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
