// Windows console key events turned into the bytes a terminal sends, and fed
// through them to the one line editor: the same line, the same echo.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/console/ConsoleOut.h"
#include "runtime/input/KeyEvents.h"
#include "runtime/input/LineEditor.h"
#include "runtime/input/LineInput.h"

namespace velta {
namespace {

// The left Ctrl alone; the Ctrl-Delete case names the right one, so both sides of the keyboard are
// covered.
constexpr std::uint32_t kCtrl = key::kLeftCtrl;

// A lower-case letter gets the key code of its capital, so 'x' gives 0x58. Any other character,
// digits and control characters among them, gets 0, so such an event carries only the character
// and the modifiers.
ConsoleKeyEvent Char(char16_t c, std::uint32_t controlKeys = 0) {
  ConsoleKeyEvent event;
  event.character = c;
  event.virtualKey = c >= 'a' && c <= 'z' ? static_cast<std::uint16_t>(c - 'a' + 'A') : 0;
  event.controlKeys = controlKeys;
  return event;
}

ConsoleKeyEvent Key(std::uint16_t virtualKey, std::uint32_t controlKeys = 0, char16_t c = 0) {
  ConsoleKeyEvent event;
  event.virtualKey = virtualKey;
  event.controlKeys = controlKeys;
  event.character = c;
  return event;
}

// Works on its own copy, so the event passed in stays a key press. Char and Key leave keyDown at
// its default.
ConsoleKeyEvent Released(ConsoleKeyEvent event) {
  event.keyDown = false;
  return event;
}

std::string Translated(KeyEventTranslator& translator, const ConsoleKeyEvent& event, bool lineEmpty) {
  char bytes[kMaxKeyBytes];
  // The count that Translate returns becomes the length of the string, so the buffer needs no
  // terminator and a key that sends nothing gives an empty string.
  return std::string(bytes, translator.Translate(event, lineEmpty, bytes));
}

// lineEmpty decides the result for Ctrl-Z: 0x04 on an empty line, no bytes in a line with text.
struct TranslationCase {
  const char* name;
  ConsoleKeyEvent event;
  bool lineEmpty;
  std::string bytes;
};

TEST(KeyEventTranslation, EachKeyAsATerminalSendsIt) {
  // The number after the semicolon is 1 plus 1 for Shift or 4 for Ctrl, hence 1;2H for Shift-Home
  // and 1;5D for Ctrl-Left. Alt puts an Escape before the character, but right Alt together with
  // left Ctrl is AltGr and gives the bare character. A release sends nothing, except that of Alt
  // when it carries a character.
  const TranslationCase cases[] = {
      {"digit", Char('7'), true, "7"},
      {"released key", Released(Char('7')), true, ""},
      {"Left", Key(key::kLeft), false, "\x1b[D"},
      {"Right", Key(key::kRight), false, "\x1b[C"},
      {"Home", Key(key::kHome), false, "\x1b[H"},
      {"End", Key(key::kEnd), false, "\x1b[F"},
      {"Up", Key(key::kUp), false, "\x1b[A"},
      {"Delete", Key(key::kDelete), false, "\x1b[3~"},
      {"Delete typing DEL", Key(key::kDelete, 0, 0x7F), false, "\x1b[3~"},
      {"Insert", Key(key::kInsert), false, "\x1b[2~"},
      {"Page Down", Key(key::kPageDown), false, "\x1b[6~"},
      {"Ctrl-Left", Key(key::kLeft, kCtrl), false, "\x1b[1;5D"},
      {"Shift-Home", Key(key::kHome, key::kShift), false, "\x1b[1;2H"},
      {"Ctrl-Delete", Key(key::kDelete, key::kRightCtrl), false, "\x1b[3;5~"},
      {"Backspace", Key(key::kBack, 0, 0x08), false, "\x7f"},
      {"Enter", Key(key::kReturn, 0, '\r'), false, "\r"},
      {"Ctrl-C", Char(0x03, kCtrl), false, "\x03"},
      {"Ctrl-D", Char(0x04, kCtrl), false, "\x04"},
      {"Ctrl-U", Char(0x15, kCtrl), false, "\x15"},
      {"Ctrl-Z on an empty line", Char(0x1A, kCtrl), true, "\x04"},
      {"Ctrl-Z in a line", Char(0x1A, kCtrl), false, ""},
      {"Escape", Key(0x1B, 0, 0x1B), false, "\x1b"},
      {"Ctrl-backslash", Char(0x1C, kCtrl), false, ""},
      {"Alt and a letter", Char('x', key::kLeftAlt), false, "\x1bx"},
      {"AltGr character", Char('@', key::kRightAlt | key::kLeftCtrl), false, "@"},
      {"non-ASCII character", Char(0x00E9), false, "\xc3\xa9"},
      {"square root sign", Char(0x221A), false, "\xe2\x88\x9a"},
      {"Alt code on the release of Alt", Released(Key(key::kMenu, 0, 0x00E9)), false, "\xc3\xa9"},
      {"Shift alone", Key(0x10, key::kShift), false, ""},
      {"function key", Key(0x70), false, ""},
  };
  for (const TranslationCase& c : cases) {
    // A translator remembers the first half of a surrogate pair between events, so each case gets
    // a new one and cannot depend on the case before.
    KeyEventTranslator translator;
    EXPECT_EQ(Translated(translator, c.event, c.lineEmpty), c.bytes) << c.name;
  }
}

TEST(KeyEventTranslation, CharacterBeyondTheBasicPlaneComesInTwoEvents) {
  KeyEventTranslator translator;
  EXPECT_EQ(Translated(translator, Char(0xD83D), false), "");
  // 0xD83D gives 0x3D << 10 = 0xF400 and 0xDE00 gives 0x200; with 0x10000 added that is U+1F600,
  // four bytes in UTF-8.
  EXPECT_EQ(Translated(translator, Char(0xDE00), false), "\xf0\x9f\x98\x80");
  // The pair before has used up the stored first half, so this half has nothing to join.
  EXPECT_EQ(Translated(translator, Char(0xDE00), false), "") << "a lone second half";
}

// The editor fed by key events, on a console that takes escape sequences.
struct KeySession {
  // Declared before console, which is built on it: members are initialised in the order of their
  // declaration.
  StringSink sink;
  ConsoleOut console{sink, ConsoleStyle::Terminal};
  LineEditor editor;
  KeyEventBytes keys;
  // The editor is told the prompt but nothing writes it, so the sink holds only what the keys
  // echo.
  KeySession() { editor.Begin("? ", 80, true); }

  // Events after an Enter, a Break or an EndOfInput are not fed. Otherwise the result is the
  // action of the last event, which hides a refusal earlier in the list; an empty list gives None.
  EditAction Feed(const std::vector<ConsoleKeyEvent>& events) {
    EditAction last = EditAction::None;
    for (const ConsoleKeyEvent& event : events) {
      last = FeedKeyEvent(editor, console, keys, event);
      if (last == EditAction::Enter || last == EditAction::Break || last == EditAction::EndOfInput)
        break;
    }
    return last;
  }
  long Beeps() {
    // Without the flush, beeps still held by the console would be missed. The sink is not cleared,
    // so the count covers the whole session.
    console.Flush();
    return std::count(sink.bytes.begin(), sink.bytes.end(), '\a');
  }
};

struct EditCase {
  const char* name;
  std::vector<ConsoleKeyEvent> events;
  EditAction action;
  std::string line;
};

TEST(KeyEventEditing, KeysEditTheLineAsOnATerminal) {
  // The character typed after a move shows where the cursor stood: in "1 2", Ctrl-Left goes to the
  // start of the 2, so a 3 makes "1 32". Keys to be ignored have a character on each side, to show
  // that they neither end the line nor swallow the next key.
  const EditCase cases[] = {
      {"typed and entered", {Char('2'), Char('4'), Key(key::kReturn, 0, '\r')}, EditAction::Enter, "24"},
      {"insert after Left", {Char('1'), Char('2'), Key(key::kLeft), Char('3')}, EditAction::None, "132"},
      {"Home and Delete",
       {Char('1'), Char('2'), Char('3'), Key(key::kHome), Key(key::kDelete)},
       EditAction::None,
       "23"},
      {"Backspace at the end", {Char('1'), Char('2'), Key(key::kBack, 0, 0x08)}, EditAction::None, "1"},
      {"End after Home",
       {Char('1'), Key(key::kHome), Key(key::kEnd), Char('2')},
       EditAction::None,
       "12"},
      {"Ctrl-C", {Char('1'), Char(0x03, kCtrl)}, EditAction::Break, "1"},
      {"Ctrl-Z on an empty line", {Char(0x1A, kCtrl)}, EditAction::EndOfInput, ""},
      {"Ctrl-D on an empty line", {Char(0x04, kCtrl)}, EditAction::EndOfInput, ""},
      {"Ctrl-Z in a line does nothing",
       {Char('1'), Char(0x1A, kCtrl), Char('2')},
       EditAction::None,
       "12"},
      {"a lone Escape is a whole key, and ignored",
       {Char('1'), Key(0x1B, 0, 0x1B), Char('2')},
       EditAction::None,
       "12"},
      {"Ctrl-backslash types nothing",
       {Char('1'), Char(0x1C, kCtrl), Char('2')},
       EditAction::None,
       "12"},
      {"Ctrl-Left moves by word",
       {Char('1'), Char(' '), Char('2'), Key(key::kLeft, kCtrl), Char('3')},
       EditAction::None,
       "1 32"},
      {"Alt-B and Alt-F move by word, Alt-Backspace deletes one",
       {Char('1'), Char(' '), Char('2'), Char('b', key::kLeftAlt), Char('f', key::kLeftAlt),
        Key(key::kBack, key::kLeftAlt, 0x08)},
       EditAction::None,
       "1 "},
      {"Shift-Left and Alt-Left are ignored",
       {Char('1'), Char('2'), Key(key::kLeft, key::kShift), Key(key::kLeft, key::kLeftAlt), Char('3')},
       EditAction::None,
       "123"},
      {"key releases ignored",
       {Released(Char('1')), Char('2'), Released(Char('2'))},
       EditAction::None,
       "2"},
  };
  for (const EditCase& c : cases) {
    KeySession session;
    EXPECT_EQ(session.Feed(c.events), c.action) << c.name;
    EXPECT_EQ(session.editor.Line(), c.line) << c.name;
  }
}

TEST(KeyEventEditing, HeldKeyRepeatsUpToTheLimitAndThenBeeps) {
  KeySession session;
  ConsoleKeyEvent held = Char('4');
  // One event stands for 300 presses. Those beyond the limit are refused one by one, so the last
  // action is Refused and each refusal beeps once; a limit of 255 would give 45 beeps.
  held.repeatCount = 300;
  EXPECT_EQ(session.Feed({held}), EditAction::Refused);
  EXPECT_EQ(session.editor.Line(), std::string(kMaxLineLength, '4'));
  EXPECT_EQ(session.Beeps(), 300 - static_cast<long>(kMaxLineLength));
}

// A character the line cannot hold is refused exactly as its UTF-8 bytes from
// a terminal are: the line unchanged, the same beeps.
TEST(KeyEventEditing, NonAsciiCharacterRefusedAsOnATerminal) {
  KeySession keys;
  EXPECT_EQ(keys.Feed({Char('1'), Char(0x00E9)}), EditAction::Refused);
  EXPECT_EQ(keys.editor.Line(), "1");

  // This session leaves its translator unused and gives the editor the UTF-8 bytes directly, as a
  // terminal would.
  KeySession bytes;
  for (const unsigned char b : std::string("1\xc3\xa9")) bytes.editor.Feed(bytes.console, b);
  // Makes sure there is a beep at all; otherwise two silent sessions would pass the comparison
  // that follows.
  EXPECT_GE(keys.Beeps(), 1);
  // Beeps also flushes both consoles, so it has to come before the two sinks are compared.
  EXPECT_EQ(keys.Beeps(), bytes.Beeps());
  EXPECT_EQ(keys.sink.bytes, bytes.sink.bytes);
}

}  // namespace
}  // namespace velta
