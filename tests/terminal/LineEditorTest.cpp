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
#include "runtime/ConsoleOut.h"
#include "runtime/LineEditor.h"
#include "runtime/LineInput.h"

namespace velta::test {
namespace {

// Checks the action the line editor returns, the line and cursor it keeps, and the screen its echo
// leaves. Keys turns readable notation into bytes; EditorOnScreen passes them one by one to the
// editor, whose console writes into a string, and Show moves that string into the screen model at
// the end of each Type call. ExpectShown then rebuilds the expected screen from the prompt and the
// editor's own state. A table covers single keys, and seeded random walks cover wrapped lines and
// a terminal without escape sequences.
constexpr char kPrompt[] = "Enter solutions to search for(24-8192)? ";
constexpr char kRowAbove[] = "Redo from start";

// Keys written as text: <Esc>, <BS> (DEL), <CR>, <LF> and <C-x> for Ctrl-x;
// every other character stands for itself.
std::string Keys(std::string_view notation) {
  static constexpr struct {
    std::string_view name;
    char byte;
  } kNamed[] = {{"<Esc>", '\x1b'}, {"<BS>", '\x7f'}, {"<CR>", '\r'}, {"<LF>", '\n'}};
  std::string keys;
  while (!notation.empty()) {
    bool named = false;
    // The loop runs on after a match, so an Esc followed by a BS is used up in one pass.
    for (const auto& entry : kNamed) {
      if (notation.starts_with(entry.name)) {
        keys += entry.byte;
        notation.remove_prefix(entry.name.size());
        named = true;
      }
    }
    if (named) continue;
    if (notation.starts_with("<C-") && notation.size() >= 5 && notation[4] == '>') {
      // Ctrl keeps the low five bits of the letter: h is 0x68 and gives 0x08, a is 0x61 and gives
      // 0x01.
      keys += static_cast<char>(notation[3] & 0x1F);
      notation.remove_prefix(5);
      continue;
    }
    keys += notation.front();
    notation.remove_prefix(1);
  }
  return keys;
}

class EditorOnScreen {
 public:
  EditorOnScreen(std::string prompt, int width, ConsoleStyle style)
      : prompt_(std::move(prompt)), width_(width), console_(sink_, style), screen_(width) {
    // A row above the prompt, so that a move up too far shows.
    screen_.Feed(kRowAbove);
    // These bytes go straight to the screen, so the console's column count begins with the prompt.
    screen_.Feed("\r\n");
    console_.WriteRaw(prompt_);
    editor_.Begin(console_.LineSoFar(), width, style == ConsoleStyle::Terminal);
    Show();
  }

  // Only the last key's action is returned, so refusals earlier in the string are counted apart.
  // The screen is brought up to date once, after the last key.
  EditAction Type(std::string_view keys) {
    EditAction last = EditAction::None;
    for (const char c : keys) {
      last = editor_.Feed(console_, static_cast<unsigned char>(c));
      if (last == EditAction::Refused) ++refused_;
    }
    Show();
    return last;
  }

  // The screen holds the prompt and the line, wrapped at the width, and the
  // cursor stands on the editor's cursor position.
  void ExpectShown(const std::string& context) const {
    const std::string text = prompt_ + std::string(editor_.Line());
    std::vector<std::string> rows = {kRowAbove};
    for (std::size_t at = 0; at < text.size(); at += static_cast<std::size_t>(width_)) {
      // Trailing spaces look the same as blank cells, so an empty line after the prompt "? " is
      // expected as the row "?".
      std::string row = text.substr(at, static_cast<std::size_t>(width_));
      while (!row.empty() && row.back() == ' ') row.pop_back();
      rows.push_back(row);
    }
    EXPECT_EQ(screen_.Rows(), rows) << context;
    const int offset = static_cast<int>(prompt_.size() + editor_.Cursor());
    EXPECT_EQ(screen_.CursorOffset(), width_ + offset) << context;
    // The console counts characters since the line end, for its fit rule.
    EXPECT_EQ(console_.Column(), offset % ConsoleOut::kWidth) << context;
  }

  const LineEditor& Editor() const { return editor_; }
  const ScreenModel& Screen() const { return screen_; }
  int Refused() const { return refused_; }
  bool WroteEscape() const { return wroteEscape_; }

 private:
  void Show() {
    // Flushed first, so that nothing the console still holds back is missed; cleared last, so that
    // no byte is fed to the screen twice.
    console_.Flush();
    if (sink_.bytes.find('\x1b') != std::string::npos) wroteEscape_ = true;
    screen_.Feed(sink_.bytes);
    sink_.bytes.clear();
  }

  std::string prompt_;
  int width_;
  // console_ is built from sink_, and members are built in the order of their declaration, so
  // sink_ must stay above it.
  StringSink sink_;
  ConsoleOut console_;
  LineEditor editor_;
  ScreenModel screen_;
  int refused_ = 0;
  bool wroteEscape_ = false;
};

// Keys to type and what must hold after them. The cursor counts characters from the start of the
// line, and refused is the number of refused actions as well as of beeps.
struct KeyCase {
  const char* name;
  const char* keys;
  const char* line;
  std::size_t cursor;
  EditAction last;
  int refused;
};
std::ostream& operator<<(std::ostream& out, const KeyCase& c) { return out << c.name; }

class EditingKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(EditingKeys, LineCursorAndScreen) {
  const KeyCase& c = GetParam();
  EditorOnScreen run(kPrompt, 80, ConsoleStyle::Terminal);
  EXPECT_EQ(run.Type(Keys(c.keys)), c.last);
  EXPECT_EQ(run.Editor().Line(), c.line);
  EXPECT_EQ(run.Editor().Cursor(), c.cursor);
  EXPECT_EQ(run.Refused(), c.refused);
  EXPECT_EQ(run.Screen().Beeps(), c.refused);
  run.ExpectShown(c.name);
}

// In LeftStopsAtStart the second Left after the 2 has no effect and the 1 goes in front: 12, with
// the cursor at 1. The two non-ASCII characters take two and three bytes in UTF-8, yet two
// refusals are expected, not five. Enter and Ctrl-C expect the cursor at the end even where it had
// been moved inside the line.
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
        KeyCase{"CtrlAAndCtrlE", "45<C-a>2<C-e>6", "2456", 4, EditAction::None, 0},
        KeyCase{"CtrlBAndCtrlF", "24<C-b><C-b><C-f>1", "214", 2, EditAction::None, 0},
        KeyCase{"Delete", "245<Esc>[H<Esc>[3~", "45", 0, EditAction::None, 0},
        KeyCase{"DeleteAtEnd", "24<Esc>[3~", "24", 2, EditAction::None, 0},
        KeyCase{"CtrlDDeletesInALine", "245<C-a><C-d>", "45", 0, EditAction::None, 0},
        KeyCase{"ModifiedArrowStillMoves", "24<Esc>[1;5D1", "214", 2, EditAction::None, 0},
        KeyCase{"OtherKeysIgnored", "2<Esc>[A<Esc>[B<Esc>[5~<Esc>[2;3~<C-g>4", "24", 2, EditAction::None,
                0},
        KeyCase{"AltLetterIgnored", "2<Esc>x<Esc>44", "24", 2, EditAction::None, 0},
        KeyCase{"NonAsciiRefusedOncePerCharacter", "2\u00e9\u221a4", "24", 2, EditAction::None, 2},
        KeyCase{"EnterFromInsideTheLine", "24<Esc>[D<CR>", "24", 2, EditAction::Enter, 0},
        KeyCase{"LineFeedIsEnter", "24<LF>", "24", 2, EditAction::Enter, 0},
        KeyCase{"CtrlCLeavesCursorAtEnd", "24<Esc>[H<C-c>", "24", 2, EditAction::Break, 0},
        KeyCase{"CtrlCInsideEscape", "24<Esc>[<C-c>", "24", 2, EditAction::Break, 0},
        KeyCase{"CtrlDOnEmptyLine", "<C-d>", "", 0, EditAction::EndOfInput, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Once the line is full, a character is refused at the end and at the start alike and the line
// stays unchanged; one Backspace frees one place, which the 4 fills again.
TEST(LineLimit, The256thCharacterIsRefusedWithABeep) {
  EditorOnScreen run(kPrompt, 80, ConsoleStyle::Terminal);
  const std::string full(kMaxLineLength, '1');
  EXPECT_EQ(run.Type(full), EditAction::None);
  EXPECT_EQ(run.Screen().Beeps(), 0);
  EXPECT_EQ(run.Type("2"), EditAction::Refused);
  EXPECT_EQ(run.Type(Keys("<Esc>[H3")), EditAction::Refused);  // nor inside the line
  EXPECT_EQ(run.Screen().Beeps(), 2);
  EXPECT_EQ(run.Editor().Line(), full);
  run.ExpectShown("full line");
  EXPECT_EQ(run.Type(Keys("<Esc>[F<BS>4")), EditAction::None);  // room after a Backspace
  EXPECT_EQ(run.Editor().Line(), std::string(kMaxLineLength - 1, '1') + "4");
  run.ExpectShown("after backspace");
}

// Edits across row ends, where the screen cursor wraps: a fixed random walk of
// keys with the screen checked after every key.
TEST(WrappedLine, ScreenFollowsEveryKeyAcrossRows) {
  const std::vector<std::string> keys = {"a",       "b",       "7",       "<BS>",    "<Esc>[D",
                                         "<Esc>[C", "<Esc>[H", "<Esc>[F", "<Esc>[3~"};
  for (const int width : {20, 80}) {
    EditorOnScreen run("? ", width, ConsoleStyle::Terminal);
    // The fixed seed gives the same walk on each run, so a failing step can be reached again.
    std::mt19937 random(width);
    // In the first 400 steps half the picks are the letter a outright and the rest are spread over
    // nine keys: a character comes up with chance 1/2 + 1/2 * 3/9 = 2/3, a deletion with 1/9.
    for (int step = 0; step < 3000; ++step) {
      // Mostly characters early on, so that the line grows over several rows.
      const std::size_t pick = step < 400 && random() % 2 == 0 ? 0 : random() % keys.size();
      run.Type(Keys(keys[pick]));
      run.ExpectShown("width " + std::to_string(width) + " step " + std::to_string(step));
      // Later steps would start from a screen that is already wrong.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(WrappedLine, LineThatEndsAtTheLastColumn) {
  // "? " and 18 characters fill a row of 20: the cursor waits to wrap.
  const std::string row(18, '5');
  // The second sequence inserts before the last 5 and so pushes that 5 onto the next row; the last
  // one goes from 20 characters to 21 and back over the row end to 19.
  for (const char* keys : {"<BS>", "<Esc>[Dx", "<Esc>[H<Esc>[Fy", "<Esc>[D<Esc>[3~", "z<BS><BS>"}) {
    EditorOnScreen run("? ", 20, ConsoleStyle::Terminal);
    run.Type(row);
    run.ExpectShown("filled row");
    run.Type(Keys(keys));
    run.ExpectShown(keys);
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
    // The prompt takes 40 columns, so 30 characters fill 70 of 80 and the line does not wrap; a
    // digit picked beyond that becomes a Backspace.
    if (pick < 2 && run.Editor().Line().size() >= 30) pick = 2;
    run.Type(Keys(keys[pick]));
    run.ExpectShown("step " + std::to_string(step));
    if (::testing::Test::HasFailure()) return;
  }
  // The flag is kept over all Show calls, so one check covers the prompt and the whole walk.
  EXPECT_FALSE(run.WroteEscape());
}

}  // namespace
}  // namespace velta::test
