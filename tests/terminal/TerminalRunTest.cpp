// The built program on a pseudo-terminal: the line editor at the prompt, the
// screen it leaves, Ctrl-C at the prompt, and a terminal in its own line mode
// with the output redirected.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include "PtyChild.h"
#include "ScreenModel.h"
#include "TestSupport.h"

namespace velta::test {
namespace {

// Drives the built program as a child on a pseudo-terminal and judges it by its output, its exit
// status, the terminal mode and the files it leaves. The tests wait for the prompt before typing,
// so the keys meet a program that is ready to read, and wait for the exit before checking the
// status. Captured bytes are searched directly where escape sequences or bells matter, and
// replayed through ScreenModel where the visible rows matter. When standard output is redirected,
// the file is polled instead.
constexpr char kPromptEnd[] = "(24-8192)? ";
constexpr char kTerm[] = "xterm-256color";
constexpr char kBackspace[] = "\x7f";

// True only when all three flags are clear, so a false result shows just that at least one of them
// is still set.
bool IsRaw(const termios& mode) { return (mode.c_lflag & (ICANON | ECHO | ISIG)) == 0; }

struct RunCase {
  const char* name;
  const char* term;
  bool escapes;
};
// GoogleTest prints the parameter of a failing case through this operator instead of dumping the
// struct's bytes.
std::ostream& operator<<(std::ostream& out, const RunCase& c) { return out << c.name; }

class TerminalRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(TerminalRun, EditedAnswerRunsTheSearchOnScreen) {
  TempDir dir;
  PtyChild child(PtyChild::Program(), GetParam().term, dir.Path());
  ASSERT_TRUE(child.WaitForOutput(kPromptEnd));
  EXPECT_TRUE(IsRaw(child.Mode())) << "raw mode while the line is read";
  // The keys are 2, 5, Backspace, 4, Enter: the line goes from 25 to 2 to 24, so a search for 24
  // also shows that the erase worked.
  child.Type(std::string("25") + kBackspace + "4\r");
  ASSERT_TRUE(child.WaitForExit()) << child.Output();
  EXPECT_EQ(child.ExitStatus(), 0);
  EXPECT_TRUE(SameMode(child.Mode(), child.StartMode()));

  const std::string& out = child.Output();
  ScreenModel promptRow;
  // Only the bytes before the first newline are replayed, because a later screen clear would wipe
  // the prompt row from the full replay.
  promptRow.Feed(out.substr(0, out.find('\n')));
  EXPECT_EQ(promptRow.Rows(), std::vector<std::string>{"Enter solutions to search for(24-8192)? 24"});

  ScreenModel screen;
  screen.Feed(out);
  std::vector<std::string> expected = TranscriptOnScreen(Fixture("N24.transcript"));
  // The screen is cleared after the prompt where escape sequences are understood.
  if (GetParam().escapes) expected.erase(expected.begin());
  EXPECT_EQ(screen.Rows(), expected);
  EXPECT_EQ(ReadFile(dir.File("velta.txt")), Fixture("N24.velta.txt"));

  if (GetParam().escapes) {
    EXPECT_NE(out.find("\x1b[97;40m\x1b[40m\x1b[2J\x1b[HVelta v1.2a"), std::string::npos);
    EXPECT_NE(out.find("\x1b[93;40mCalculating: \x1b[97;40m"), std::string::npos);
    EXPECT_NE(out.find("\x1b[93;40mSolution set: 1 of 17 "), std::string::npos);
    EXPECT_TRUE(out.ends_with("Solutions written to velta.txt\r\r\n\x1b[37;40m\x1b[0m"));
  } else {
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
  }
}

// The name becomes the test's suffix, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Terms, TerminalRun,
                         ::testing::Values(RunCase{"Xterm", kTerm, true}, RunCase{"Dumb", "dumb", false},
                                           RunCase{"Unset", "", false}),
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
  // 2 + 253 = 255 characters go in silently, so the single bell belongs to the 9, and Enter must
  // still end the line after it.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1);
  EXPECT_EQ(out.find("Redo from start"), std::string::npos);
  EXPECT_NE(out.find("24 solutions of 24 found."), std::string::npos);
}

TEST(TerminalBreak, CtrlCAtThePromptEndsAfterAKey) {
  TempDir dir;
  PtyChild child(PtyChild::Program(), kTerm, dir.Path());
  ASSERT_TRUE(child.WaitForOutput(kPromptEnd));
  child.Type("12\x1b[D");
  ASSERT_TRUE(child.WaitForOutput("? 12"));
  // With ISIG off the terminal raises no signal for this key; the program reads it as the byte 3.
  child.Type("\x03");
  ASSERT_TRUE(child.WaitForOutput("Hit any key to return to system"));
  // The pause and then the wait: nothing ends it but a key.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  child.WaitForOutput("never", 100);
  EXPECT_TRUE(child.Running());
  EXPECT_TRUE(IsRaw(child.Mode())) << "the key is taken on its own, without Enter";
  // No single key is relied on to be taken: x is typed up to 50 times, until the child has gone.
  for (int attempt = 0; attempt < 50 && child.Running(); ++attempt) {
    child.Type("x");
    child.WaitForExit(200);
  }
  ASSERT_FALSE(child.Running());
  // 130 is 128 + 2, the shell convention for an end by SIGINT.
  EXPECT_EQ(child.ExitStatus(), 130);
  EXPECT_TRUE(child.Output().ends_with("Hit any key to return to system\r\r\n\x1b[0m"));
  ScreenModel screen;
  screen.Feed(child.Output());
  // The left arrow had moved the cursor back onto the 2, yet the break text must follow the whole
  // line and not overwrite it.
  EXPECT_EQ(screen.Rows(), (std::vector<std::string>{"Enter solutions to search for(24-8192)? 12*Break*",
                                                     "Hit any key to return to system"}));
  EXPECT_TRUE(SameMode(child.Mode(), child.StartMode()));
  EXPECT_FALSE(std::filesystem::exists(dir.File("velta.txt")));
}

// Polls up to 500 times, 20 ms apart, so it gives up after about 10 seconds and leaves the failure
// to the caller.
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
  int status;
  const char* transcript;  // a fixture, or the whole output itself
  bool fixture;
};
std::ostream& operator<<(std::ostream& out, const LineModeCase& c) { return out << c.name; }

class LineMode : public ::testing::TestWithParam<LineModeCase> {};

// Standard input a terminal in its own line mode, standard output a file.
TEST_P(LineMode, OutputRecordsTheLineOrTheBreak) {
  TempDir dir;
  const std::string outPath = dir.File("out");
  PtyChild child(
      [outPath] {
        // The file must be on descriptor 1 before ExecProgram, as the program inherits it;
        // standard input stays the terminal.
        const int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        close(fd);
        ExecProgram(VELTA_BINARY);
      },
      kTerm, dir.Path());
  ASSERT_TRUE(WaitForFile(outPath, kPromptEnd));
  EXPECT_FALSE(IsRaw(child.Mode()));
  child.Type(GetParam().keys);
  ASSERT_TRUE(child.WaitForExit());
  EXPECT_EQ(child.ExitStatus(), GetParam().status);
  const std::string expected =
      GetParam().fixture ? Fixture(GetParam().transcript) : GetParam().transcript;
  // The typed 12 is missing from the CtrlC text because the terminal echoes it to itself, not to
  // the file.
  EXPECT_EQ(ReadFile(outPath), expected);
  EXPECT_TRUE(SameMode(child.Mode(), child.StartMode()));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LineMode,
    ::testing::Values(LineModeCase{"Answer", "24\r", 0, "N24.transcript", true},
                      LineModeCase{"CtrlC", "12\x03", 130,
                                   "Enter solutions to search for(24-8192)? *Break*", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velta::test
