// Every way the program ends on a terminal gives the terminal back: signals at
// the prompt and during the search, a terminal that goes away, and the fatal
// faults that can arise there.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

#include "PtyChild.h"
#include "TestSupport.h"
#include "results/SolutionTable.h"
#include "search/SearchDriver.h"

namespace velta::test {
namespace {

constexpr char kPromptEnd[] = "(24-8192)? ";
constexpr char kTerm[] = "xterm-256color";

bool IsRaw(const termios& mode) { return (mode.c_lflag & (ICANON | ECHO | ISIG)) == 0; }

// A run of N = 8192 stopped in the middle of its search: the test reads the
// screen up to the first header and then no more, so that the program's next
// lines find the terminal full and it waits there.
void StopInTheSearch(PtyChild& child) {
  ASSERT_TRUE(child.WaitForOutput(kPromptEnd));
  child.Type("8192\r");
  ASSERT_TRUE(child.WaitForOutput("Solution set: 1 of 17"));
  ASSERT_TRUE(child.WaitUntilBlocked()) << "the search ended before the terminal filled up";
}

struct SignalCase {
  const char* name;
  const char* keys;  // typed, or else
  int signal;  // sent
  int status;
};
std::ostream& operator<<(std::ostream& out, const SignalCase& c) { return out << c.name; }

class SignalDuringSearch : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalDuringSearch, EndsAtOnceWithTheTerminalGivenBack) {
  TempDir dir;
  PtyChild child(PtyChild::Program(), kTerm, dir.Path());
  StopInTheSearch(child);
  if (GetParam().keys != nullptr) child.Type(GetParam().keys);
  if (GetParam().signal != 0) child.Signal(GetParam().signal);
  ASSERT_TRUE(child.WaitForExit());
  EXPECT_EQ(child.ExitStatus(), GetParam().status);
  std::string out = child.Output();
  EXPECT_EQ(out.find("calculations complete."), std::string::npos);
  // The terminal's own echo of a typed Ctrl-C may come after the program's end.
  if (out.ends_with("^C")) out.resize(out.size() - 2);
  EXPECT_TRUE(out.ends_with("\x1b[0m"));
  EXPECT_TRUE(SameMode(child.Mode(), child.StartMode()));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringSearch,
                         ::testing::Values(SignalCase{"CtrlC", "\x03", 0, 130},
                                           SignalCase{"Interrupt", nullptr, SIGINT, 130},
                                           SignalCase{"Terminate", nullptr, SIGTERM, 143}),
                         [](const auto& info) { return std::string(info.param.name); });

class SignalAtPrompt : public ::testing::TestWithParam<SignalCase> {};

// The line editor has the terminal in raw mode: the signal must undo that.
// Ctrl-backslash, a plain byte there, quits as the terminal's quit key would.
TEST_P(SignalAtPrompt, RawModeIsUndone) {
  TempDir dir;
  PtyChild child(PtyChild::Program(), kTerm, dir.Path());
  ASSERT_TRUE(child.WaitForOutput(kPromptEnd));
  child.Type("12");
  ASSERT_TRUE(child.WaitForOutput("? 12"));
  ASSERT_TRUE(IsRaw(child.Mode()));
  if (GetParam().keys != nullptr) child.Type(GetParam().keys);
  if (GetParam().signal != 0) child.Signal(GetParam().signal);
  ASSERT_TRUE(child.WaitForExit());
  EXPECT_EQ(child.ExitStatus(), GetParam().status);
  EXPECT_TRUE(SameMode(child.Mode(), child.StartMode()));
  if (GetParam().signal != SIGHUP) {
    EXPECT_TRUE(child.Output().ends_with("\x1b[0m")) << child.Output();
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtPrompt,
                         ::testing::Values(SignalCase{"Terminate", nullptr, SIGTERM, 143},
                                           SignalCase{"Hangup", nullptr, SIGHUP, 129},
                                           SignalCase{"Quit", nullptr, SIGQUIT, 131},
                                           SignalCase{"CtrlBackslash", "\x1c", 0, 131}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalGone, HangupDuringTheSearchEndsPromptly) {
  TempDir dir;
  PtyChild child(PtyChild::Program(), kTerm, dir.Path());
  StopInTheSearch(child);
  child.Signal(SIGHUP);
  ASSERT_TRUE(child.WaitForExit(5000)) << "still running after the hangup";
  EXPECT_EQ(child.ExitStatus(), 129);
}

// Closed at the prompt and in the search; with the hangup signal ignored (as
// under nohup) only the failing reads and writes tell the program.
TEST(TerminalGone, ClosedTerminalEndsTheProgramPromptly) {
  const std::function<void()> ignoringHangup = [] {
    signal(SIGHUP, SIG_IGN);
    PtyChild::Program()();
  };
  TempDir dir;
  for (const bool inSearch : {true, false}) {
    for (const bool hangupIgnored : {false, true}) {
      SCOPED_TRACE(std::string(inSearch ? "in the search" : "at the prompt") +
                   (hangupIgnored ? ", hangup ignored" : ""));
      PtyChild child(hangupIgnored ? ignoringHangup : PtyChild::Program(), kTerm, dir.Path());
      if (inSearch) {
        StopInTheSearch(child);
      } else {
        ASSERT_TRUE(child.WaitForOutput(kPromptEnd));
      }
      child.CloseTerminal();
      ASSERT_TRUE(child.WaitForExit(5000)) << "still running with the terminal gone";
      EXPECT_NE(child.ExitStatus(), 0);
    }
  }
}

void* NoSlots(std::size_t) { return nullptr; }

struct FatalCase {
  const char* name;
  const char* keys;
  void (*prepare)(const std::string& dir);
  void (*body)();  // in the child instead of the built program
  const char* fatalLine;
};
std::ostream& operator<<(std::ostream& out, const FatalCase& c) { return out << c.name; }

void NoPreparation(const std::string&) {}
void ReportNameIsADirectory(const std::string& dir) { mkdir((dir + "/velta.txt").c_str(), 0755); }
void ReportGoesToAFullDevice(const std::string& dir) {
  symlink("/dev/full", (dir + "/velta.txt").c_str());
}

void SearchWithoutSlots() {
  SetSlotAllocator(NoSlots);
  RunSearch();
}

void SearchInARemovedDirectory() {
  char here[PATH_MAX];
  if (getcwd(here, sizeof here) == nullptr || rmdir(here) != 0) _exit(126);
  RunSearch();
}

class FatalOnTerminal : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalOnTerminal, FatalLineThenTheTerminalGivenBack) {
  const FatalCase& c = GetParam();
  TempDir dir;
  const std::string work = dir.File("work");
  mkdir(work.c_str(), 0755);
  c.prepare(work);
  PtyChild child(c.body != nullptr ? std::function<void()>(c.body) : PtyChild::Program(), kTerm, work);
  ASSERT_TRUE(child.WaitForOutput(kPromptEnd));
  child.Type(c.keys);
  ASSERT_TRUE(child.WaitForExit()) << child.Output();
  EXPECT_EQ(child.ExitStatus(), 1);
  const std::string& out = child.Output();
  EXPECT_NE(out.find(std::string(c.fatalLine) + "\r\r\n"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("\x1b[0m"));
  EXPECT_TRUE(SameMode(child.Mode(), child.StartMode()));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FatalOnTerminal,
    ::testing::Values(
        FatalCase{"InputEnds", "\x04", NoPreparation, nullptr, "? Fatal error  62 "},
        FatalCase{"NoSolutionTable", "24\r", NoPreparation, SearchWithoutSlots, "\nFatal error  7 "},
        FatalCase{"ReportIsADirectory", "24\r", ReportNameIsADirectory, nullptr, "\nFatal error  75 "},
        FatalCase{"DirectoryRemoved", "24\r", NoPreparation, SearchInARemovedDirectory,
                  "\nFatal error  76 "},
        FatalCase{"DiskFull", "24\r", ReportGoesToAFullDevice, nullptr, "\nFatal error  61 "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velta::test
