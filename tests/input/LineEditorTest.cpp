// The line editor's key step, driven with byte sequences; its echo is run
// through a screen model to see what the user would see.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ScreenModel.h"
#include "runtime/console/ConsoleOut.h"
#include "runtime/input/LineEditor.h"
#include "runtime/input/LineInput.h"

namespace velta::test {
namespace {

// 40 characters long, which the row arithmetic below counts on: 60 more fill a row of 100, and 120
// more fill two rows of 80.
constexpr char kPrompt[] = "Enter solutions to search for(24-8192)? ";
// 15 characters, so it stays on one row at any width from 16 up, the least that the random resizes
// use.
constexpr char kRowAbove[] = "Redo from start";

// Keys written as text: <Esc>, <BS> (DEL), <CR>, <LF> and <C-x> for Ctrl-x;
// every other character stands for itself. <Wait> (see Press) is a pause in
// which no byte comes.
std::string Keys(std::string_view notation) {
  // A name that is not in the table, or a lone '<', is passed on character by character, so <Wait>
  // has to be cut out before the call.
  static constexpr struct {
    std::string_view name;
    char byte;
  } kNamed[] = {{"<Esc>", '\x1b'}, {"<BS>", '\x7f'}, {"<CR>", '\r'}, {"<LF>", '\n'}};
  std::string keys;
  while (!notation.empty()) {
    bool named = false;
    // The search goes on after a match, on the text that is left, so "<Esc><BS>" can be taken in
    // one pass, still in order.
    for (const auto& entry : kNamed) {
      if (notation.starts_with(entry.name)) {
        keys += entry.byte;
        notation.remove_prefix(entry.name.size());
        named = true;
      }
    }
    // A match may have used up the text, and front() on an empty view is undefined, so the loop
    // condition has to be tested again first.
    if (named) continue;
    if (notation.starts_with("<C-") && notation.size() >= 5 && notation[4] == '>') {
      // Keeping the low five bits gives the control code: 'h' is 0x68 and becomes 0x08, '\\' is
      // 0x5C and becomes 0x1C.
      keys += static_cast<char>(notation[3] & 0x1F);
      notation.remove_prefix(5);
      continue;
    }
    keys += notation.front();
    notation.remove_prefix(1);
  }
  return keys;
}

// Runs the editor against a model of the screen. Bytes go from the editor through the console into
// the sink, and Show carries them on to the screen, so the screen is up to date only after Show.
// The console counts columns on its own, which is why text that is not the program's goes straight
// to the screen.
class EditorOnScreen {
 public:
  EditorOnScreen(std::string prompt, int width, ConsoleStyle style, const TerminalKeys& keys = {})
      : prompt_(std::move(prompt)), width_(width), console_(sink_, style), screen_(width) {
    // The special keys are set before Begin, so the line is edited with them from its first key.
    editor_.UseTerminalKeys(keys);
    // A row above the prompt, so that a move up too far shows.
    screen_.Feed(kRowAbove);
    screen_.Feed("\r\n");
    console_.WriteRaw(prompt_);
    // The editor takes its prompt from what the console has on the current line, so the prompt has
    // to be written first. Only the Terminal style lets it use escape sequences.
    editor_.Begin(console_.LineSoFar(), width, style == ConsoleStyle::Terminal);
    Show();
  }

  EditAction Type(std::string_view keys) {
    EditAction last = EditAction::None;
    // The cast keeps bytes above 0x7F from turning negative where char is signed. Each byte's
    // action is counted, though only the last one is returned.
    for (const char c : keys) Count(last = editor_.Feed(console_, static_cast<unsigned char>(c)));
    Show();
    return last;
  }

  // Keys in the notation of Keys, with <Wait> for the pause after which the
  // reader ends a partial key sequence.
  EditAction Press(std::string_view notation) {
    static constexpr std::string_view kWait = "<Wait>";
    EditAction last = EditAction::None;
    for (;;) {
      const std::size_t wait = notation.find(kWait);
      const std::string bytes = Keys(notation.substr(0, wait));
      // An empty piece, as before a leading <Wait> or after a final one, leaves the last action as
      // it was. So "\xc3<Wait>" returns the Refused that the timeout gives for the character cut
      // short.
      if (!bytes.empty()) last = Type(bytes);
      if (wait == std::string_view::npos) return last;
      // The pause means something only while a key sequence or a character is incomplete;
      // otherwise it passes without a call.
      if (editor_.KeyPending()) Count(last = editor_.Timeout(console_));
      Show();
      notation.remove_prefix(wait + kWait.size());
    }
  }

  // The editor's side of a stop and a continue, with what the shell writes
  // in between.
  void ParkAndReshow(std::string_view shell) {
    // The cursor goes to the end of the line, and Show brings that to the screen, before the
    // shell's text arrives; otherwise the text would land inside the line.
    editor_.ParkAtEnd(console_);
    Show();
    screen_.Feed(shell);
    editor_.Reshow(console_, width_);
    Show();
  }

  // The screen is now `width` wide and has reflowed what it shows.
  void Resize(int width) {
    width_ = width;
    // The screen reflows before it gets the bytes that SetWidth writes, since those are meant for
    // the new width.
    screen_.Resize(width);
    editor_.SetWidth(console_, width);
    Show();
  }

  // The screen holds the prompt and the line, wrapped at the width, and the
  // cursor stands on the editor's cursor position.
  void ExpectShown(const std::string& context) const {
    // The expected screen is built from the prompt and the editor's line alone, without looking at
    // the bytes written, so a wrong echo cannot hide itself.
    const std::string text = prompt_ + std::string(editor_.Line());
    // This row is not empty, so the loop that drops empty rows at the end stops here at the
    // latest.
    std::vector<std::string> rows = {kRowAbove};
    for (std::size_t at = 0; at < text.size(); at += static_cast<std::size_t>(width_)) {
      std::string row = text.substr(at, static_cast<std::size_t>(width_));
      while (!row.empty() && row.back() == ' ') row.pop_back();
      rows.push_back(row);
    }
    while (rows.back().empty()) rows.pop_back();  // as the screen's rows
    EXPECT_EQ(screen_.Rows(), rows) << context;
    const int offset = static_cast<int>(prompt_.size() + editor_.Cursor());
    // Offsets count cells row by row from the top of the screen, and the row above takes one whole
    // width: at width 80, with the prompt of 40 and the cursor at 2, the offset is 80 + 42 = 122.
    EXPECT_EQ(screen_.CursorOffset(), width_ + offset) << context;
    // The console counts characters since the line end, for its fit rule.
    EXPECT_EQ(console_.Column(), offset % ConsoleOut::kWidth) << context;
    // No move counts on where a cursor waiting to wrap would go.
    EXPECT_EQ(screen_.UncertainMoves(), 0) << context;
  }

  const LineEditor& Editor() const { return editor_; }
  const ScreenModel& Screen() const { return screen_; }
  int Refused() const { return refused_; }
  bool WroteEscape() const { return wroteEscape_; }

 private:
  void Count(EditAction action) {
    if (action == EditAction::Refused) ++refused_;
  }

  // The flush comes first, so that nothing stays behind in the console. The sink is emptied
  // afterwards, or the next call would feed the same bytes to the screen again; the search for an
  // Escape therefore has to happen here, and its result is kept for the whole run.
  void Show() {
    console_.Flush();
    if (sink_.bytes.find('\x1b') != std::string::npos) wroteEscape_ = true;
    screen_.Feed(sink_.bytes);
    sink_.bytes.clear();
  }

  std::string prompt_;
  int width_;
  // Has to stay ahead of console_, which is built on it in the constructor.
  StringSink sink_;
  ConsoleOut console_;
  LineEditor editor_;
  ScreenModel screen_;
  int refused_ = 0;
  bool wroteEscape_ = false;
};

// last is the action of the final byte or timeout, while refused counts refusals over the whole
// input.
struct KeyCase {
  const char* name;
  const char* keys;
  const char* line;
  std::size_t cursor;
  EditAction last;
  int refused;
};
// GoogleTest prints a failing parameter with this; without it the output would show the raw bytes
// of the struct.
std::ostream& operator<<(std::ostream& out, const KeyCase& c) { return out << c.name; }

class EditingKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(EditingKeys, LineCursorAndScreen) {
  const KeyCase& c = GetParam();
  EditorOnScreen run(kPrompt, 80, ConsoleStyle::Terminal);
  EXPECT_EQ(run.Press(c.keys), c.last);
  EXPECT_EQ(run.Editor().Line(), c.line);
  EXPECT_EQ(run.Editor().Cursor(), c.cursor);
  EXPECT_EQ(run.Refused(), c.refused);
  // Each refusal has to beep exactly once, so the beeps on the screen match the editor's count.
  EXPECT_EQ(run.Screen().Beeps(), c.refused);
  run.ExpectShown(c.name);
}

// A digit typed after a move marks the cursor: in "12 34", Ctrl-Left goes to index 3, so a 5 gives
// "12 534" with the cursor at 4. Refusals count characters, not bytes: the four non-ASCII
// characters of NonAsciiRefusedOncePerCharacter take 2, 3, 4 and 2 bytes and give 4 refusals.
// Stray bytes count one by one. Enter, Break, Suspend and Quit leave the cursor at the end of the
// line, wherever it stood before. The names become test names, so they must be unique and hold
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditingKeys,
    ::testing::Values(
        KeyCase{"Typed", "245", "245", 3, EditAction::None, 0},
        KeyCase{"Backspace", "25<BS>4", "24", 2, EditAction::None, 0},
        KeyCase{"CtrlHIsBackspace", "25<C-h>4", "24", 2, EditAction::None, 0},
        KeyCase{"BackspaceAtStart", "<BS>24", "24", 2, EditAction::None, 0},
        KeyCase{"BackspaceInside", "245<Esc>[D<BS>", "25", 1, EditAction::None, 0},
        KeyCase{"LeftThenInsert", "24<Esc>[D1", "214", 2, EditAction::None, 0},
        KeyCase{"LeftStopsAtStart", "<Esc>[D2<Esc>[D<Esc>[D1", "12", 1, EditAction::None, 0},
        KeyCase{"ApplicationArrows", "24<Esc>OD<Esc>OD<Esc>OC1", "214", 2, EditAction::None, 0},
        KeyCase{"RightStopsAtEnd", "24<Esc>[C5", "245", 3, EditAction::None, 0},
        KeyCase{"HomeAndEnd", "45<Esc>[H2<Esc>[F6", "2456", 4, EditAction::None, 0},
        KeyCase{"NumberedHomeAndEnd", "45<Esc>[1~2<Esc>[4~6", "2456", 4, EditAction::None, 0},
        KeyCase{"OtherHomeAndEnd", "45<Esc>[7~2<Esc>[8~6", "2456", 4, EditAction::None, 0},
        KeyCase{"ApplicationHomeAndEnd", "45<Esc>OH2<Esc>OF6", "2456", 4, EditAction::None, 0},
        KeyCase{"ApplicationKeypad", "<Esc>Or<Esc>Ot<Esc>On<Esc>Ou<Esc>OM", "24.5", 4, EditAction::Enter,
                0},
        KeyCase{"ApplicationKeypadFirstAndLastDigit", "<Esc>Op<Esc>Oy", "09", 2, EditAction::None, 0},
        KeyCase{"CtrlAAndCtrlE", "45<C-a>2<C-e>6", "2456", 4, EditAction::None, 0},
        KeyCase{"CtrlBAndCtrlF", "24<C-b><C-b><C-f>1", "214", 2, EditAction::None, 0},
        KeyCase{"Delete", "245<Esc>[H<Esc>[3~", "45", 0, EditAction::None, 0},
        KeyCase{"DeleteAtEnd", "24<Esc>[3~", "24", 2, EditAction::None, 0},
        KeyCase{"CtrlDDeletesInALine", "245<C-a><C-d>", "45", 0, EditAction::None, 0},
        KeyCase{"CtrlLeftMovesByWord", "12 34<Esc>[1;5D5", "12 534", 4, EditAction::None, 0},
        KeyCase{"CtrlLeftPastBlanksToTheStart", "12 34  <Esc>[1;5D<Esc>[1;5D<Esc>[1;5D0", "012 34  ", 1,
                EditAction::None, 0},
        KeyCase{"CtrlRightMovesToTheWordsEnd", "12  34 5<C-a><Esc>[1;5C<Esc>[1;5C0", "12  340 5", 7,
                EditAction::None, 0},
        KeyCase{"CtrlRightStopsAtTheEnd", "12<C-a><Esc>[1;5C<Esc>[1;5C3", "123", 3, EditAction::None, 0},
        // Last, with no key after it to put the screen right.
        KeyCase{"CtrlRightMovesTheScreenCursor", "12 34<C-a><Esc>[1;5C", "12 34", 2, EditAction::None,
                0},
        KeyCase{"CtrlArrowsOtherForms", "12 34<Esc>[5D<Esc>Od0<Esc>Oc<Esc>[;5C5", "012 345", 7,
                EditAction::None, 0},
        KeyCase{"AltBAndAltF", "12 34<Esc>b<Esc>B<Esc>f0<Esc>F5", "120 345", 7, EditAction::None, 0},
        KeyCase{"AltBackspaceDeletesTheWordBefore", "12 34 <Esc><BS>5<Esc><C-h>", "12 ", 3,
                EditAction::None, 0},
        KeyCase{"AltBackspaceAsTheLastKey", "12 34<Esc><BS>", "12 ", 3, EditAction::None, 0},
        KeyCase{"AltDDeletesTheWordAfter", "12 34 56<C-a><Esc>f<Esc>d", "12 56", 2, EditAction::None, 0},
        KeyCase{"AltDInsideAWordAndAtTheEnd", "123 4<C-a><C-f><Esc>D<C-e><Esc>d", "1 4", 3,
                EditAction::None, 0},
        KeyCase{
            "OtherModifiedCursorKeysIgnoredWhole",
            "24<Esc>[1;2D<Esc>[1;3D<Esc>[1;2C<Esc>[1;6D<Esc>[1;3C<Esc>[1;5H<Esc>[1;2F<Esc>[3;5~<Esc>[1;"
            "5A5",
            "245", 3, EditAction::None, 0},
        KeyCase{"NoModifierIsThePlainKey", "24<Esc>[1;1D1", "214", 2, EditAction::None, 0},
        KeyCase{"CtrlUClearsBeforeTheCursor", "245<C-b><C-u>1", "15", 1, EditAction::None, 0},
        KeyCase{"CtrlUAtTheEnd", "245<C-u>1", "1", 1, EditAction::None, 0},
        KeyCase{"CtrlKClearsFromTheCursor", "245<C-a><C-f><C-k>4", "24", 2, EditAction::None, 0},
        KeyCase{"CtrlKAtTheEnd", "24<C-k>", "24", 2, EditAction::None, 0},
        KeyCase{"CtrlWTakesTheWordAndBlanksBefore", "1 23  <C-w>4", "1 4", 3, EditAction::None, 0},
        KeyCase{"CtrlWInsideAWord", "12 345<C-b><C-w>", "12 5", 3, EditAction::None, 0},
        KeyCase{"CtrlWTwiceAndAtTheStart", "1 2<C-w><C-w><C-w>4", "4", 1, EditAction::None, 0},
        KeyCase{"OtherKeysIgnored", "2<Esc>[A<Esc>[B<Esc>[5~<Esc>[2;3~<Esc>[2~<Esc>[Z<C-g>\t4", "24", 2,
                EditAction::None, 0},
        KeyCase{"FunctionKeysIgnoredWhole",
                "2<Esc>OP<Esc>[15~<Esc>[24~<Esc>[1;2P<Esc>[15;5~<Esc>O5Q<Esc>[[A<Esc>[[E4", "24", 2,
                EditAction::None, 0},
        KeyCase{"AltWithAKeyIgnored",
                "2<Esc>x<Esc>4<Esc>[<Esc>O<Esc>\u00e9<Esc><Esc>[D<Esc><Esc>OH<Esc><Esc>b4", "24", 2,
                EditAction::None, 0},
        KeyCase{"EscapeAloneIgnored", "2<Esc><Wait>4", "24", 2, EditAction::None, 0},
        KeyCase{"UnfinishedSequenceIgnored", "2<Esc>[1;<Wait>4<Esc>O<Wait>", "24", 2, EditAction::None,
                0},
        KeyCase{"ByteOutsideASequenceStandsAlone", "2<Esc>[1<CR>", "2", 1, EditAction::Enter, 0},
        KeyCase{"NonAsciiRefusedOncePerCharacter", "2\u00e9\u221a\U0001F600\u00e94", "24", 2,
                EditAction::None, 4},
        KeyCase{"StrayBytesRefusedOneByOne",
                "2\x80\xff\xc0"
                "4",
                "24", 2, EditAction::None, 3},
        KeyCase{"CharacterCutShortThenTheKey",
                "2\xe2\x88"
                "4\xc3<Wait>",
                "24", 2, EditAction::Refused, 2},
        KeyCase{"CtrlZSuspends", "24<C-z>", "24", 2, EditAction::Suspend, 0},
        KeyCase{"CtrlBackslashQuits", "24<C-\\>", "24", 2, EditAction::Quit, 0},
        KeyCase{"EnterFromInsideTheLine", "24<Esc>[D<CR>", "24", 2, EditAction::Enter, 0},
        KeyCase{"LineFeedIsEnter", "24<LF>", "24", 2, EditAction::Enter, 0},
        KeyCase{"CtrlCLeavesCursorAtEnd", "24<Esc>[H<C-c>", "24", 2, EditAction::Break, 0},
        KeyCase{"CtrlCInsideEscape", "24<Esc>[<C-c>", "24", 2, EditAction::Break, 0},
        KeyCase{"CtrlDOnEmptyLine", "<C-d>", "", 0, EditAction::EndOfInput, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The terminal's own special keys, as its settings give them.
struct SettingsCase {
  const char* name;
  TerminalKeys keys;
  const char* typed;
  const char* line;
  EditAction last;
};
std::ostream& operator<<(std::ostream& out, const SettingsCase& c) { return out << c.name; }

// Changes one key and leaves the rest at their defaults: With(&T::interrupt, kCtrlX) makes Ctrl-X
// the interrupt, after which Ctrl-C is a byte without that meaning.
TerminalKeys With(int TerminalKeys::*key, int byte) {
  TerminalKeys keys;
  keys.*key = byte;
  return keys;
}

class TerminalSettingsKeys : public ::testing::TestWithParam<SettingsCase> {};

// The table gives no cursor; ExpectShown still checks that the screen's cursor agrees with the
// editor's.
TEST_P(TerminalSettingsKeys, BelongToTheirBytes) {
  const SettingsCase& c = GetParam();
  EditorOnScreen run(kPrompt, 80, ConsoleStyle::Terminal, c.keys);
  EXPECT_EQ(run.Press(c.typed), c.last);
  EXPECT_EQ(run.Editor().Line(), c.line);
  run.ExpectShown(c.name);
}

// The control codes are the letters' low five bits, 'x' being 0x78 and so 0x18, to match what
// <C-x> sends; kDel is the byte of <BS>.
constexpr int kCtrlX = 0x18, kCtrlT = 0x14, kCtrlB = 0x02, kDel = 0x7F;
using T = TerminalKeys;

// A moved or disabled interrupt, suspend or quit leaves its usual byte without effect, while
// erase, kill and word erase are added to the editor's own keys. End of input counts only on an
// empty line: set to Ctrl-B, it ends the input there, but in "24" the same byte moves left, so a 1
// gives "214". A setting wins over the editor's own key, except that carriage return and line feed
// remain Enter.
INSTANTIATE_TEST_SUITE_P(
    Settings, TerminalSettingsKeys,
    ::testing::Values(
        SettingsCase{"UsualBytes", {}, "24<C-c>", "24", EditAction::Break},
        SettingsCase{"InterruptMoved", With(&T::interrupt, kCtrlX), "24<C-x>", "24", EditAction::Break},
        SettingsCase{"CtrlCOrdinaryOnceInterruptMoved", With(&T::interrupt, kCtrlX), "2<C-c>4", "24",
                     EditAction::None},
        SettingsCase{"InterruptDisabled", With(&T::interrupt, kNoKeyByte), "2<C-c>4", "24",
                     EditAction::None},
        SettingsCase{"SuspendMoved", With(&T::suspend, kCtrlT), "2<C-z>4<C-t>", "24",
                     EditAction::Suspend},
        SettingsCase{"SuspendDisabled", With(&T::suspend, kNoKeyByte), "2<C-z>4", "24",
                     EditAction::None},
        SettingsCase{"QuitDisabled", With(&T::quit, kNoKeyByte), "2<C-\\>4", "24", EditAction::None},
        SettingsCase{"EndOfInputMoved", With(&T::endOfInput, kCtrlB), "<C-b>", "",
                     EditAction::EndOfInput},
        SettingsCase{"EndOfInputByteInALineIsItsOwnKey", With(&T::endOfInput, kCtrlB), "24<C-b>1", "214",
                     EditAction::None},
        SettingsCase{"CtrlDOnceEndOfInputMoved", With(&T::endOfInput, kCtrlB), "<C-d>2<C-d>4<C-a><C-d>",
                     "4", EditAction::None},
        SettingsCase{"EndOfInputDisabled", With(&T::endOfInput, kNoKeyByte), "<C-d>24", "24",
                     EditAction::None},
        SettingsCase{"EraseAdded", With(&T::erase, '#'), "245#<BS>4", "24", EditAction::None},
        SettingsCase{"KillAdded", With(&T::kill, kCtrlX), "245<C-x>1<C-u>2", "2", EditAction::None},
        SettingsCase{"WordEraseAdded", With(&T::wordErase, kCtrlT), "1 23<C-t>4 5<C-w>", "1 4 ",
                     EditAction::None},
        SettingsCase{"SettingWinsOverTheEditorsKey", With(&T::interrupt, kDel), "24<BS>", "24",
                     EditAction::Break},
        SettingsCase{"CarriageReturnStaysEnter", With(&T::interrupt, '\r'), "24<CR>", "24",
                     EditAction::Enter},
        SettingsCase{"LineFeedStaysEnter", With(&T::endOfInput, '\n'), "<LF>", "", EditAction::Enter}),
    [](const auto& info) { return std::string(info.param.name); });

// CR LF, or CR then LF before the key gap ends, is one Enter: lines read one
// after another, as the reader reads them, with <Wait> for the gap.
TEST(EnterKey, LineFeedRightAfterCarriageReturnIsTheSameEnter) {
  struct Case {
    const char* keys;
    std::vector<std::string> lines;
  };
  // After a carriage return the next line feed is dropped, unless a pause or another key comes
  // between them. The keypad's Enter, <Esc>OM, is not a carriage return, so a line feed after it
  // is an Enter of its own and gives an empty line.
  const Case cases[] = {
      {"24<CR><LF>5<CR>", {"24", "5"}}, {"<CR><LF><CR><LF>", {"", ""}}, {"24<CR><Wait><LF>", {"24", ""}},
      {"24<LF><LF>", {"24", ""}},       {"24<CR><CR>", {"24", ""}},     {"24<LF><CR>", {"24", ""}},
      {"24<CR>5<LF>", {"24", "5"}},     {"24<Esc>OM<LF>", {"24", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    StringSink sink;
    ConsoleOut console(sink, ConsoleStyle::Terminal);
    // One editor reads all lines of a case, since it has to remember across Begin that the last
    // Enter was a carriage return.
    LineEditor editor;
    editor.Begin("? ", 80, true);
    std::vector<std::string> lines;
    std::string_view notation = c.keys;
    const auto take = [&](EditAction action) {
      if (action != EditAction::Enter) return;
      // The line is copied before Begin starts the next one and empties it.
      lines.emplace_back(editor.Line());
      editor.Begin("? ", 80, true);
    };
    while (!notation.empty()) {
      if (notation.starts_with("<Wait>")) {
        notation.remove_prefix(6);
        // After a carriage return no key is incomplete, yet the gap is still open, so this asks
        // KeyGapOpen and not KeyPending as Press does. The timeout closes the gap, and the line
        // feed that follows is then a new Enter.
        if (editor.KeyGapOpen()) take(editor.Timeout(console));
        continue;
      }
      const std::size_t next = notation.find("<Wait>");
      for (const char byte : Keys(notation.substr(0, next))) {
        take(editor.Feed(console, static_cast<unsigned char>(byte)));
      }
      // Stops in front of the next <Wait>, which the top of the loop then handles.
      notation.remove_prefix(next == std::string_view::npos ? notation.size() : next);
    }
    EXPECT_EQ(lines, c.lines);
  }
}

// The bytes one key writes, after the keys before it: what the screen model
// cannot tell apart (a blank written and stepped back over) shows here.
struct KeyBytesCase {
  const char* before;
  const char* key;
  const char* bytes;
};

TEST(KeyBytes, EachKeyWritesOnlyWhatItChanges) {
  // Inserting 1 before the 4 of "24" writes "14" and steps back over the 4. Deleting the 2 of
  // "245" writes "45", a blank over the old last digit, and three steps back to the start. Ctrl-C
  // at the start writes the line again, as that moves the cursor to its end without an escape
  // sequence.
  const KeyBytesCase cases[] = {
      {"24", "<Esc>[3~", ""},  // Delete at the end of the line
      {"24", "<C-d>", ""},
      {"24", "<BS>", "\b \b"},
      {"24", "<Esc>[D", "\b"},
      {"24<Esc>[D", "1", "14\b"},
      {"245<Esc>[H", "<Esc>[3~", "45 \b\b\b"},
      {"24<Esc>[H", "<Esc>[F", "24"},
      {"24", "<Esc>[C", ""},  // Right at the end
      {"24", "<C-k>", ""},
      {"24<Esc>[H", "<C-c>", "24"},
  };
  for (const KeyBytesCase& c : cases) {
    StringSink sink;
    ConsoleOut console(sink, ConsoleStyle::Terminal);
    console.WriteRaw("? ");
    LineEditor editor;
    editor.Begin(console.LineSoFar(), 80, true);
    for (const char byte : Keys(c.before)) editor.Feed(console, static_cast<unsigned char>(byte));
    // Flushing before the clear throws away the echo of the earlier keys; bytes left in the
    // console would otherwise be counted to the key under test.
    console.Flush();
    sink.bytes.clear();
    for (const char byte : Keys(c.key)) editor.Feed(console, static_cast<unsigned char>(byte));
    console.Flush();
    EXPECT_EQ(sink.bytes, c.bytes) << c.before << " then " << c.key;
  }
}

TEST(LineLimit, The256thCharacterIsRefusedWithABeep) {
  EditorOnScreen run(kPrompt, 80, ConsoleStyle::Terminal);
  const std::string full(kMaxLineLength, '1');
  EXPECT_EQ(run.Type(full), EditAction::None);
  EXPECT_EQ(run.Screen().Beeps(), 0);
  // A refused character does not replace or push out another: the line is compared with the full
  // one below, after a try at its end and one at its start.
  EXPECT_EQ(run.Type("2"), EditAction::Refused);
  EXPECT_EQ(run.Type(Keys("<Esc>[H3")), EditAction::Refused);  // nor inside the line
  EXPECT_EQ(run.Screen().Beeps(), 2);
  EXPECT_EQ(run.Editor().Line(), full);
  run.ExpectShown("full line");
  EXPECT_EQ(run.Type(Keys("<Esc>[F<BS>4")), EditAction::None);  // room after a Backspace
  EXPECT_EQ(run.Editor().Line(), std::string(kMaxLineLength - 1, '1') + "4");
  run.ExpectShown("after backspace");
}

// Edits across row ends, where the screen cursor wraps, and resizes of the
// screen: a fixed random walk of keys with the screen checked after every key.
TEST(WrappedLine, ScreenFollowsEveryKeyAcrossRowsAndResizes) {
  // The four characters have to stay first: two picks in three are drawn from indexes 0 to 3 only,
  // the rest from all 13. That makes 10 keys in 13 a character.
  const std::vector<std::string> keys = {"a",       "b",       "7",       " ",       "<BS>",
                                         "<Esc>[D", "<Esc>[C", "<Esc>[H", "<Esc>[F", "<Esc>[3~",
                                         "<C-u>",   "<C-k>",   "<C-w>"};
  for (const int width : {20, 80}) {
    EditorOnScreen run("? ", width, ConsoleStyle::Terminal);
    // The width is the seed, so each run repeats the same walk and a failing step can be found
    // again.
    std::mt19937 random(width);
    for (int step = 0; step < 4000; ++step) {
      const std::string context = "width " + std::to_string(width) + " step " + std::to_string(step);
      // The first resize comes at step 96, then one every 97 steps. The step goes on to type a key
      // as well, so each new width is used at once.
      if (step % 97 == 96) {
        run.Resize(static_cast<int>(16 + random() % 80));  // the row above stays one row
        run.ExpectShown(context + " resized");
      }
      // Mostly characters, so that the line grows over several rows.
      const std::size_t pick = random() % 3 != 0 ? random() % 4 : random() % keys.size();
      run.Type(Keys(keys[pick]));
      run.ExpectShown(context + " " + keys[pick]);
      // Once the screen and the editor disagree, the later steps would mostly repeat the same
      // failure.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// After a character in the last column, the prompt's or the line's, the
// cursor waits to wrap, and terminals differ on where a backspace takes it
// from there.
TEST(WrappedLine, LineThatEndsAtTheLastColumn) {
  struct {
    const char* prompt;
    int width;
    std::size_t typed;
  } const kFilledRows[] = {{"? ", 20, 18}, {kPrompt, 100, 60}, {kPrompt, 80, 120}, {kPrompt, 40, 2}};
  // Prompt and typed text together end on a row end: 2 + 18 = 20, 40 + 60 = 100, 40 + 120 = 2 *
  // 80. In the last entry the prompt alone fills its row of 40 and the two digits stand on the
  // next, so deleting them brings the cursor back to the row end.
  for (const auto& filled : kFilledRows) {
    for (const char* keys : {"<BS>", "<Esc>[Dx", "<Esc>[H<Esc>[Fy", "<Esc>[D<Esc>[3~", "z<BS><BS>",
                             "7<BS><BS>4", "<C-u>", "<C-b><C-k>", "<C-w>", "<C-a><C-e>"}) {
      const std::string context = std::to_string(filled.width) + ": " + keys;
      EditorOnScreen run(filled.prompt, filled.width, ConsoleStyle::Terminal);
      // The count is unsigned, so typed must be at least 2. The line ends in two different digits,
      // so that a wrong one left on the screen is noticed.
      run.Type(std::string(filled.typed - 2, '0') + "25");
      run.ExpectShown(context + ", filled row");
      run.Press(keys);
      run.ExpectShown(context);
    }
  }
}

TEST(WrappedLine, SeenAsTypedAfterTheScreenIsResized) {
  struct ResizeCase {
    int from;
    std::size_t typed;
    int to;
    const char* keys;
  };
  // Each case moves the row ends under text already shown. In the last, 240 characters go from 3
  // full rows to 8 rows of 33; two steps left and Ctrl-K leave 198 digits, Ctrl-W at the start
  // removes nothing, and Ctrl-D takes one more, leaving 197.
  const ResizeCase cases[] = {
      {100, 60, 50, "<C-a>9"},  // the cursor ends on a row end after the reflow
      {100, 70, 50, "<C-a>9<C-e><BS>"},
      {100, 20, 30, "<C-a><C-f>9"},  // prompt and line end on a row end
      {50, 70, 100, "<C-a>9<C-e>4"},
      {80, 200, 33, "<Esc>[D<Esc>[D<C-k><C-a><C-w><C-d>"},
  };
  for (const ResizeCase& c : cases) {
    const std::string context = std::to_string(c.from) + " to " + std::to_string(c.to) + ": " + c.keys;
    EditorOnScreen run(kPrompt, c.from, ConsoleStyle::Terminal);
    run.Type(std::string(c.typed, '1'));
    run.Resize(c.to);
    // Checked before any key, so that a fault in the resize is not blamed on the keys that follow.
    run.ExpectShown(context + ", resized");
    run.Press(c.keys);
    run.ExpectShown(context);
  }
}

// Ctrl-L: the screen cleared and the prompt and the line written at its top,
// the cursor where it was.
TEST(Redraw, CtrlLShowsPromptAndLineAlone) {
  EditorOnScreen run(kPrompt, 80, ConsoleStyle::Terminal);
  run.Press("245<C-b><C-l>");
  // The row above the prompt is gone as well, so ExpectShown, which looks for it, cannot be used
  // here.
  EXPECT_EQ(run.Screen().Rows(), std::vector<std::string>{std::string(kPrompt) + "245"});
  // sizeof counts the terminating zero, hence the minus 1: 40 + 2 = 42, with no row above to add.
  EXPECT_EQ(run.Screen().CursorOffset(), static_cast<int>(sizeof kPrompt - 1) + 2);
  EXPECT_EQ(run.Press("1<CR>"), EditAction::Enter);
  EXPECT_EQ(run.Editor().Line(), "2415");
}

// The line shown again where the cursor stands, as after the program was
// stopped and continued: the shell's lines are left above it.
TEST(Redraw, ReshowOnTheRowTheShellLeaves) {
  // Prompt and line are 42 characters: one row at width 80, two rows of 30 and 12 at width 30.
  for (const int width : {80, 30}) {
    EditorOnScreen run(kPrompt, width, ConsoleStyle::Terminal);
    run.Press("24<C-b>");
    // The text starts with a line end because the cursor was parked at the end of the line, and it
    // ends with one so that the line is shown again from the first column.
    run.ParkAndReshow("\r\n[1]+  Stopped    velta\r\n$ fg\r\nvelta\r\n");
    std::vector<std::string> rows = run.Screen().Rows();
    ASSERT_GE(rows.size(), 2U);
    const std::string line = std::string(kPrompt) + "24";
    std::vector<std::string> lastRows;
    for (std::size_t at = 0; at < line.size(); at += static_cast<std::size_t>(width)) {
      lastRows.push_back(line.substr(at, static_cast<std::size_t>(width)));
    }
    // Keeps the subtractions below within the rows: the shown line and at least one row above it
    // have to be there.
    ASSERT_GE(rows.size(), lastRows.size() + 1);
    EXPECT_EQ(
        std::vector<std::string>(rows.end() - static_cast<std::ptrdiff_t>(lastRows.size()), rows.end()),
        lastRows);
    // The shell's last row stands directly above the prompt, so the editor neither moved up over
    // it nor left an empty row.
    EXPECT_EQ(rows[rows.size() - lastRows.size() - 1], "velta");
    // The cursor stood after the 2 when the line was parked, so a 1 typed now gives "214" and
    // shows that the position was kept.
    EXPECT_EQ(run.Press("1<CR>"), EditAction::Enter);
    EXPECT_EQ(run.Editor().Line(), "214");
    EXPECT_EQ(run.Screen().UncertainMoves(), 0);
  }
}

// Without escape sequences the editor still edits a line that fits its row.
TEST(PlainTerminal, EditsWithBackspacesAndRewritesOnly) {
  const std::vector<std::string> keys = {"1",       "2",       "<BS>",    "<Esc>[D",
                                         "<Esc>[C", "<Esc>[H", "<Esc>[F", "<Esc>[3~"};
  EditorOnScreen run(kPrompt, 80, ConsoleStyle::TerminalPlain);
  std::mt19937 random(7);
  for (int step = 0; step < 2000; ++step) {
    std::size_t pick = random() % keys.size();
    // With 30 characters in the line, a digit is turned into a Backspace. Prompt and line thus
    // take at most 70 of the 80 columns and never reach the row end, where plain backspaces could
    // not follow the cursor.
    if (pick < 2 && run.Editor().Line().size() >= 30) pick = 2;
    run.Type(Keys(keys[pick]));
    run.ExpectShown("step " + std::to_string(step));
    if (::testing::Test::HasFailure()) return;
  }
  // The flag is kept over all steps, so a single escape byte anywhere in the walk fails here.
  EXPECT_FALSE(run.WroteEscape());
}

}  // namespace
}  // namespace velta::test
