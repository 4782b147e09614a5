// The built program on a pseudo-terminal: the line editor at the prompt, the
// screen it leaves, Ctrl-C at the prompt, and a terminal in its own line mode
// with the output redirected.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>

#include "PtyChild.h"
#include "ScreenModel.h"
#include "TestSupport.h"

namespace velta::test {
namespace {

constexpr char kPromptEnd[] = "(24-8192)? ";
constexpr char kTerm[] = "xterm-256color";
constexpr char kBackspace[] = "\x7f";

struct RunCase {
  const char* name;
  const char* term;
  bool escapes;
  const char* noColor = nullptr;  // the variable NO_COLOR; nullptr: unset
};
std::ostream& operator<<(std::ostream& out, const RunCase& c) { return out << c.name; }

class TerminalRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(TerminalRun, EditedAnswerRunsTheSearchOnScreen) {
  TempDir dir;
  const char* noColor = GetParam().noColor;
  PtyChild child(
      [noColor] {
        if (noColor == nullptr) {
          unsetenv("NO_COLOR");
        } else {
          setenv("NO_COLOR", noColor, 1);
        }
        PtyChild::Program()();
      },
      GetParam().term, dir.Path());
  ASSERT_TRUE(child.WaitForOutput(kPromptEnd));
  EXPECT_TRUE(IsRaw(child.Mode())) << "raw mode while the line is read";
  child.Type(std::string("25") + kBackspace + "4\r");
  ASSERT_TRUE(child.WaitForExit()) << child.Output();
  EXPECT_EQ(child.ExitStatus(), 0);
  EXPECT_TRUE(SameMode(child.Mode(), child.StartMode()));

  const std::string& out = child.Output();
  ScreenModel promptRow;
  promptRow.Feed(out.substr(0, out.find('\n')));
  EXPECT_EQ(promptRow.Rows(), std::vector<std::string>{"Enter solutions to search for(24-8192)? 24"});

  ScreenModel screen;
  screen.Feed(out);
  std::vector<std::string> expected = TranscriptOnScreen(Fixture("N24.transcript"));
  // The screen is cleared after the prompt where escape sequences are understood.
  if (GetParam().escapes) expected.erase(expected.begin());
  EXPECT_EQ(screen.Rows(), expected);
  EXPECT_EQ(ReadFile(dir.File("velta.txt")), Fixture("N24.velta.txt"));

  const bool colors = GetParam().noColor == nullptr || *GetParam().noColor == '\0';
  if (GetParam().escapes && !colors) {
    // Clearing and the editor's moves, but no colour, no attribute reset.
    EXPECT_NE(out.find("\r\n\x1b[2J\x1b[HVelta v1.2a"), std::string::npos);
    EXPECT_TRUE(out.ends_with("Solutions written to velta.txt\r\r\n"));
    EXPECT_FALSE(std::regex_search(out, std::regex("\x1b\\[[0-9;]*m"))) << "no ESC[...m";
  } else if (GetParam().escapes) {
    EXPECT_NE(out.find("\x1b[97;40m\x1b[40m\x1b[2J\x1b[HVelta v1.2a"), std::string::npos);
    EXPECT_NE(out.find("\x1b[93;40mCalculating: \x1b[97;40m"), std::string::npos);
    EXPECT_NE(out.find("\x1b[93;40mSolution set: 1 of 17 "), std::string::npos);
    EXPECT_TRUE(out.ends_with("Solutions written to velta.txt\r\r\n\x1b[37;40m\x1b[0m"));
  } else {
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminalRun,
                         ::testing::Values(RunCase{"Xterm", kTerm, true}, RunCase{"Dumb", "dumb", false},
                                           RunCase{"Unset", "", false},
                                           RunCase{"NoColor", kTerm, true, "1"},
                                           RunCase{"NoColorZero", kTerm, true, "0"},
                                           RunCase{"NoColorEmpty", kTerm, true, ""},
                                           RunCase{"NoColorDumb", "dumb", false, "1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalLine, The256thCharacterIsRefusedWithABeep) {
  TempDir dir;
  PtyChild child(PtyChild::Program(), kTerm, dir.Path());
  ASSERT_TRUE(child.WaitForOutput(kPromptEnd));
  // 255 characters that read as 24; a 256th would make the line invalid.
  child.Type("24" + std::string(253, ' ') + "9\r");
  ASSERT_TRUE(child.WaitForExit()) << child.Output();
  EXPECT_EQ(child.ExitStatus(), 0);
  const std::string& out = child.Output();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1);
  EXPECT_EQ(out.find("Redo from start"), std::string::npos);
  EXPECT_NE(out.find("24 solutions of 24 found."), std::string::npos);
}

// What a run leaves of the prompt's row on the screen: the output up to the
// search's first colour, through the screen model, `resizedAt` bytes of it
// shown at 80 columns and the rest at `width`.
ScreenModel PromptOnScreen(const std::string& out, std::size_t resizedAt = std::string::npos,
                           int width = 80) {
  const std::string prompt = out.substr(0, out.find("\x1b[97;40m"));
  ScreenModel screen;
  screen.Feed(prompt.substr(0, resizedAt));
  if (resizedAt < prompt.size()) {
    screen.Resize(width);
    screen.Feed(prompt.substr(resizedAt));
  }
  return screen;
}

std::vector<std::string> Wrapped(const std::string& text, int width) {
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < text.size(); at += static_cast<std::size_t>(width)) {
    rows.push_back(text.substr(at, static_cast<std::size_t>(width)));
  }
  return rows;
}

// A line that ends in the last column leaves the cursor waiting to wrap; the
// edits after it must not count on where a backspace takes it from there.
TEST(TerminalLine, EditsAfterTheLastColumnAreDrawnWhereTheyAre) {
  TempDir dir;
  PtyChild child(PtyChild::Program(), kTerm, dir.Path());
  ASSERT_TRUE(child.WaitForOutput(kPromptEnd));
  const std::string zeros(38, '0');
  child.Type(zeros + "25");  // 40 + 40 characters: the row is full
  ASSERT_TRUE(child.WaitForOutput(zeros + "25"));
  child.Type(std::string("7") + kBackspace + kBackspace + "4\r");
  ASSERT_TRUE(child.WaitForExit()) << child.Output();
  EXPECT_NE(child.Output().find("24 solutions of 24 found."), std::string::npos);
  const ScreenModel screen = PromptOnScreen(child.Output());
  EXPECT_EQ(screen.Rows(), Wrapped("Enter solutions to search for(24-8192)? " + zeros + "24", 80));
  EXPECT_EQ(screen.UncertainMoves(), 0);
}

// The width is taken again after the window is resized (the pseudo-terminal
// does not reflow; the screen model does, as most terminals do).
TEST(TerminalLine, ResizedWindowKeepsTheLineInPlace) {
  TempDir dir;
  PtyChild child(PtyChild::Program(), kTerm, dir.Path());
  ASSERT_TRUE(child.WaitForOutput(kPromptEnd));
  const std::string zeros(68, '0');
  child.Type(zeros + "25");  // 110 characters: two rows at 80 columns, three at 50
  ASSERT_TRUE(child.WaitForOutput(zeros + "25"));
  const std::size_t resizedAt = child.Output().size();
  child.Resize(50);
  // Home, two zeros deleted, End, the 5 replaced by a 4.
  child.Type(std::string("\x1b[H\x1b[3~\x1b[3~\x1b[F") + kBackspace + "4\r");
  ASSERT_TRUE(child.WaitForExit()) << child.Output();
  EXPECT_NE(child.Output().find("24 solutions of 24 found."), std::string::npos);
  const ScreenModel screen = PromptOnScreen(child.Output(), resizedAt, 50);
  EXPECT_EQ(screen.Rows(),
            Wrapped("Enter solutions to search for(24-8192)? " + zeros.substr(2) + "24", 50));
  EXPECT_EQ(screen.UncertainMoves(), 0);
}

TEST(TerminalBreak, CtrlCAtThePromptEndsAfterAKey) {
  TempDir dir;
  PtyChild child(PtyChild::Program(), kTerm, dir.Path());
  ASSERT_TRUE(child.WaitForOutput(kPromptEnd));
  child.Type("12\x1b[D");
  ASSERT_TRUE(child.WaitForOutput("? 12"));
  child.Type("\x03");
  ASSERT_TRUE(child.WaitForOutput("Hit any key to return to system"));
  // The pause and then the wait: nothing ends it but a key.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  child.WaitForOutput("never", 100);
  EXPECT_TRUE(child.Running());
  EXPECT_TRUE(IsRaw(child.Mode())) << "the key is taken on its own, without Enter";
  for (int attempt = 0; attempt < 50 && child.Running(); ++attempt) {
    child.Type("x");
    child.WaitForExit(200);
  }
  ASSERT_FALSE(child.Running());
  EXPECT_EQ(child.ExitStatus(), 130);
  EXPECT_EQ(child.TermSignal(), 0) << "a Ctrl-C read as a key is no signal";
  EXPECT_TRUE(child.Output().ends_with("Hit any key to return to system\r\r\n\x1b[0m"));
  ScreenModel screen;
  screen.Feed(child.Output());
  EXPECT_EQ(screen.Rows(), (std::vector<std::string>{"Enter solutions to search for(24-8192)? 12*Break*",
                                                     "Hit any key to return to system"}));
  EXPECT_TRUE(SameMode(child.Mode(), child.StartMode()));
  EXPECT_FALSE(std::filesystem::exists(dir.File("velta.txt")));
}

bool WaitForFile(const std::string& path, const std::string& text) {
  for (int i = 0; i < 500; ++i) {
    if (ReadFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

struct LineModeCase {
  const char* name;
  const char* keys;
  int status;  // the exit status, or 128 + the signal that ended it
  int signal;
  const char* transcript;  // a fixture, or the whole output itself
  bool fixture;
};
std::ostream& operator<<(std::ostream& out, const LineModeCase& c) { return out << c.name; }

class LineMode : public ::testing::TestWithParam<LineModeCase> {};

// Standard input a terminal in its own line mode, standard output a file.
std::function<void()> ProgramWritingTo(const std::string& outPath, bool hangUpIgnored = false) {
  return [outPath, hangUpIgnored] {
    if (hangUpIgnored) signal(SIGHUP, SIG_IGN);
    const int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    ExecProgram(VELTA_BINARY);
  };
}

TEST_P(LineMode, OutputRecordsTheLineOrTheBreak) {
  TempDir dir;
  const std::string outPath = dir.File("out");
  PtyChild child(ProgramWritingTo(outPath), kTerm, dir.Path());
  ASSERT_TRUE(WaitForFile(outPath, kPromptEnd));
  EXPECT_FALSE(IsRaw(child.Mode()));
  child.Type(GetParam().keys);
  ASSERT_TRUE(child.WaitForExit());
  EXPECT_EQ(child.ExitStatus(), GetParam().status);
  EXPECT_EQ(child.TermSignal(), GetParam().signal);
  const std::string expected =
      GetParam().fixture ? Fixture(GetParam().transcript) : GetParam().transcript;
  EXPECT_EQ(ReadFile(outPath), expected);
  EXPECT_TRUE(SameMode(child.Mode(), child.StartMode()));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LineMode,
    ::testing::Values(LineModeCase{"Answer", "24\r", 0, 0, "N24.transcript", true},
                      LineModeCase{"CtrlC", "12\x03", 130, SIGINT,
                                   "Enter solutions to search for(24-8192)? *Break*", false},
                      // The terminal's own end of input, not a hang-up.
                      LineModeCase{"CtrlD", "\x04", 1, 0,
                                   "Enter solutions to search for(24-8192)? Fatal error  62 \r\n",
                                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// A terminal in its own line mode that hangs up while SIGHUP is ignored (as
// under nohup): only the failing read tells, and it is a hang-up, not the end
// of the input.
TEST(LineModeTerminal, HangUpEndsAsAHangUp) {
  TempDir dir;
  const std::string outPath = dir.File("out");
  PtyChild child(ProgramWritingTo(outPath, true), kTerm, dir.Path());
  ASSERT_TRUE(WaitForFile(outPath, kPromptEnd));
  child.CloseTerminal();
  ASSERT_TRUE(child.WaitForExit());
  EXPECT_EQ(child.ExitStatus(), 128 + SIGHUP);
  EXPECT_EQ(child.TermSignal(), 0);
  EXPECT_EQ(ReadFile(outPath), "Enter solutions to search for(24-8192)? ");
}

}  // namespace
}  // namespace velta::test
