// The program as a shell's job on a pseudo-terminal: the key that ends the
// wait after *Break*, Ctrl-Z at the prompt and in the search, Ctrl-backslash,
// and Ctrl-Z where nothing can stop the program.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "PtyChild.h"
#include "ScreenModel.h"
#include "TestSupport.h"

namespace velta::test {
namespace {

constexpr char kPrompt[] = "Enter solutions to search for(24-8192)? ";
constexpr char kPromptEnd[] = "(24-8192)? ";
constexpr char kTerm[] = "xterm-256color";
constexpr char kStopped[] = "\x1b[0m\r\n[stopped]\r\n";  // the terminal given back, then the shell

bool WaitForRawMode(PtyChild& child) {
  for (int i = 0; i < 250 && !IsRaw(child.Mode()); ++i) child.WaitForOutput("never", 20);
  return IsRaw(child.Mode());
}

struct KeyCase {
  const char* name;
  const char* bytes;
};
std::ostream& operator<<(std::ostream& out, const KeyCase& c) { return out << c.name; }

class AnyKey : public ::testing::TestWithParam<KeyCase> {};

// The whole key ends the wait and nothing of it is left for the shell.
TEST_P(AnyKey, EndsTheWaitAndLeavesNothing) {
  TempDir dir;
  PtyChild child(PtyChild::ProgramAsJob(), kTerm, dir.Path());
  ASSERT_TRUE(child.WaitForOutput(kPromptEnd));
  child.Type("12\x03");
  ASSERT_TRUE(child.WaitForOutput("Hit any key to return to system"));
  // Past the pause, after which the wait takes keys; once more only if a
  // slow machine was still in the pause, which drops what is typed.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  for (int attempt = 0; attempt < 4 && !child.WaitForExit(attempt == 0 ? 0 : 1500); ++attempt) {
    child.Type(GetParam().bytes);
  }
  ASSERT_TRUE(child.WaitForExit(1500)) << child.Output();
  EXPECT_EQ(child.ExitStatus(), 130);
  EXPECT_TRUE(child.Output().ends_with("Hit any key to return to system\r\r\n\x1b[0m\r\n[left 0]\r\n"))
      << child.Output();
  EXPECT_TRUE(SameMode(child.Mode(), child.StartMode()));
}

INSTANTIATE_TEST_SUITE_P(Keys, AnyKey,
                         ::testing::Values(KeyCase{"Letter", "x"}, KeyCase{"Up", "\x1b[A"},
                                           KeyCase{"F1", "\x1bOP"}, KeyCase{"F5", "\x1b[15~"},
                                           KeyCase{"CtrlF5", "\x1b[15;5~"}, KeyCase{"AltX", "\x1bx"},
                                           KeyCase{"Escape", "\x1b"}, KeyCase{"Accented", "\xc3\xa9"},
                                           KeyCase{"Enter", "\r"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl-Z at the prompt: the terminal as it was given, and after fg raw mode
// again and the prompt and the line shown anew, the cursor where it was.
TEST(Suspend, CtrlZAtThePromptAndBack) {
  TempDir dir;
  PtyChild child(PtyChild::ProgramAsJob(), kTerm, dir.Path());
  ASSERT_TRUE(child.WaitForOutput(kPromptEnd));
  child.Type("12\x1b[D");
  ASSERT_TRUE(child.WaitForOutput("? 12"));
  child.Type("\x1a");
  ASSERT_TRUE(child.WaitForOutput("[stopped]")) << child.Output();
  EXPECT_NE(child.Output().find(kStopped), std::string::npos) << child.Output();
  EXPECT_TRUE(SameMode(child.Mode(), child.StartMode()));
  child.Type("fg\n");
  ASSERT_TRUE(child.WaitForOutput(std::string("fg\r\n\r\x1b[J") + kPrompt + "12"));
  EXPECT_TRUE(WaitForRawMode(child));
  child.Type("4\r");
  ASSERT_TRUE(child.WaitForExit()) << child.Output();
  EXPECT_EQ(child.ExitStatus(), 0);
  EXPECT_NE(child.Output().find("142 solutions"), std::string::npos);

  ScreenModel screen;
  const std::string& out = child.Output();
  screen.Feed(out.substr(0, out.find("\x1b[97;40m")));  // up to the search
  EXPECT_EQ(screen.Rows(), (std::vector<std::string>{std::string(kPrompt) + "12", "[stopped]", "fg",
                                                     std::string(kPrompt) + "142"}));
  EXPECT_EQ(screen.UncertainMoves(), 0);
}

// Ctrl-Z in the search, while the program waits for a terminal that takes no
// more output: it stops once that write is done, with everything written and
// the attributes reset; after fg it sends its colour pair again and goes on.
TEST(Suspend, CtrlZInTheSearchAndBack) {
  TempDir dir;
  PtyChild child(PtyChild::ProgramAsJob(), kTerm, dir.Path());
  ASSERT_TRUE(child.WaitForOutput(kPromptEnd));
  child.Type("8192\r");
  ASSERT_TRUE(child.WaitForOutput("Solution set: 1 of 17"));
  ASSERT_TRUE(child.WaitUntilBlocked()) << "the search ended before the terminal filled up";
  child.Type("\x1a");
  ASSERT_TRUE(child.WaitForOutput("[stopped]"));
  EXPECT_TRUE(SameMode(child.Mode(), child.StartMode()));
  const std::string before = child.Output().substr(0, child.Output().find("[stopped]"));
  ASSERT_TRUE(before.ends_with("\x1b[0m\r\n")) << before.substr(before.size() - 40);
  const std::size_t color = before.rfind("\x1b[9");
  ASSERT_NE(color, std::string::npos);
  const std::string pair = before.substr(color, 8);  // ESC[97;40m or ESC[93;40m
  child.Type("fg\n");
  ASSERT_TRUE(child.WaitForExit()) << child.Output();
  EXPECT_EQ(child.ExitStatus(), 0);
  const std::string after = child.Output().substr(before.size());
  EXPECT_TRUE(after.starts_with("[stopped]\r\nfg\r\n" + pair)) << after.substr(0, 40);
  EXPECT_NE(after.find("1300 solutions of 8192 found."), std::string::npos);
  EXPECT_EQ(ReadFile(dir.File("velta.txt")), Fixture("N8192.velta.txt"));
  EXPECT_TRUE(SameMode(child.Mode(), child.StartMode()));
}

// Ctrl-backslash, a plain byte in raw mode, quits as the terminal's quit key
// would: the end is SIGQUIT's, with the terminal given back.
TEST(Quit, CtrlBackslashAtThePrompt) {
  TempDir dir;
  PtyChild child(PtyChild::ProgramAsJob(), kTerm, dir.Path());
  ASSERT_TRUE(child.WaitForOutput(kPromptEnd));
  child.Type("12\x1c");
  ASSERT_TRUE(child.WaitForExit()) << child.Output();
  EXPECT_EQ(child.ExitStatus(), 128 + SIGQUIT);
  const std::string out = WithoutEmulatorReport(child.Output());
  // The line end before the reset leaves the shell's line to itself.
  EXPECT_TRUE(out.ends_with("? 12\r\r\n\x1b[0m\r\n[left 0]\r\n")) << testing::PrintToString(out);
  EXPECT_TRUE(SameMode(child.Mode(), child.StartMode()));
}

// No shell to continue the program: SIGTSTP ignored from the start (job
// control off), or a process group that the system does not stop (orphaned,
// as the program is here as the terminal's session leader). Ctrl-Z changes
// nothing and the line goes on.
TEST(Suspend, CtrlZWithNothingToStopThatGoesOn) {
  const std::function<void()> ignoringStop = [] {
    signal(SIGTSTP, SIG_IGN);
    PtyChild::Program()();
  };
  for (const bool ignored : {true, false}) {
    SCOPED_TRACE(ignored ? "SIGTSTP ignored" : "orphaned");
    TempDir dir;
    PtyChild child(ignored ? ignoringStop : PtyChild::Program(), kTerm, dir.Path());
    ASSERT_TRUE(child.WaitForOutput(kPromptEnd));
    child.Type(
        "12\x1b[D\x1a"
        "4\r");
    ASSERT_TRUE(child.WaitForExit()) << child.Output();
    EXPECT_EQ(child.ExitStatus(), 0);
    EXPECT_NE(child.Output().find("142 solutions"), std::string::npos);
  }
}

// A stop that the system discards (the orphaned process group) leaves the
// line editor as it was: raw mode, and Ctrl-C still the Break key.
TEST(Suspend, DiscardedStopKeepsRawModeAndTheBreakKey) {
  TempDir dir;
  PtyChild child(PtyChild::Program(), kTerm, dir.Path());
  ASSERT_TRUE(child.WaitForOutput(kPromptEnd));
  child.Type("12\x1a");
  // The terminal given back for the stop, then taken again when none came.
  ASSERT_TRUE(child.WaitForOutput("12\x1b[0m"));
  EXPECT_TRUE(WaitForRawMode(child));
  child.Type("3");
  ASSERT_TRUE(child.WaitForOutput("3"));
  child.Type("\x03");
  ASSERT_TRUE(child.WaitForOutput("Hit any key to return to system"));
  for (int attempt = 0; attempt < 50 && child.Running(); ++attempt) {
    child.Type("x");
    child.WaitForExit(200);
  }
  ASSERT_FALSE(child.Running());
  EXPECT_EQ(child.ExitStatus(), 130);
  EXPECT_TRUE(SameMode(child.Mode(), child.StartMode()));
}

}  // namespace
}  // namespace velta::test
