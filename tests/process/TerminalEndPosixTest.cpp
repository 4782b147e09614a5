// Every way the program ends on a terminal gives the terminal back: a typed
// Ctrl-C during the search, a terminal that goes away, and the fatal faults
// that can arise there. Sent signals are in SignalEndPosixTest.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <filesystem>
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

// A run of N = 8192 stopped in the middle of its search: the test reads the
// screen up to the first header and then no more, so that the program's next
// lines find the terminal full and it waits there.
void StopInTheSearch(PtyChild& child) {
  ASSERT_TRUE(child.WaitForOutput(kPromptEnd));
  child.Type("8192\r");
  ASSERT_TRUE(child.WaitForOutput("Solution set: 1 of 17"));
  ASSERT_TRUE(child.WaitUntilBlocked()) << "the search ended before the terminal filled up";
}

// Ctrl-C typed on the terminal during the search, where the terminal is in its
// own mode and makes it SIGINT: no Break, the end is the signal's.
TEST(TypedInterrupt, CtrlCDuringTheSearchEndsBySigint) {
  TempDir dir;
  PtyChild child(PtyChild::Program(), kTerm, dir.Path());
  StopInTheSearch(child);
  child.Type("\x03");
  ASSERT_TRUE(child.WaitForExit());
  EXPECT_EQ(child.TermSignal(), SIGINT);
  std::string out = child.Output();
  EXPECT_EQ(out.find("calculations complete."), std::string::npos);
  EXPECT_EQ(out.find("*Break*"), std::string::npos);
  // The terminal's own echo of the Ctrl-C may come after the program's end.
  if (out.ends_with("^C")) out.resize(out.size() - 2);
  EXPECT_TRUE(out.ends_with("\x1b[0m"));
  EXPECT_TRUE(SameMode(child.Mode(), child.StartMode()));
}

TEST(TerminalGone, HangupDuringTheSearchEndsPromptly) {
  TempDir dir;
  PtyChild child(PtyChild::Program(), kTerm, dir.Path());
  StopInTheSearch(child);
  child.Signal(SIGHUP);
  ASSERT_TRUE(child.WaitForExit(5000)) << "still running after the hangup";
  EXPECT_EQ(child.TermSignal(), SIGHUP);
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

// A terminal that hangs up ends the program as SIGHUP does, whether the
// signal comes or was ignored from the start and only the failing read or
// write tells: no fatal line, no report.
struct HangUpCase {
  const char* name;
  bool inSearch;
  bool hangupIgnored;
};
std::ostream& operator<<(std::ostream& out, const HangUpCase& c) { return out << c.name; }

class HungUpTerminal : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(HungUpTerminal, EndsAsAHangUp) {
  const HangUpCase& c = GetParam();
  const std::function<void()> ignoringHangup = [] {
    signal(SIGHUP, SIG_IGN);
    PtyChild::Program()();
  };
  TempDir dir;
  PtyChild child(c.hangupIgnored ? ignoringHangup : PtyChild::Program(), kTerm, dir.Path());
  if (c.inSearch) {
    StopInTheSearch(child);
  } else {
    ASSERT_TRUE(child.WaitForOutput(kPromptEnd));
  }
  child.CloseTerminal();
  ASSERT_TRUE(child.WaitForExit(5000)) << "still running with the terminal gone";
  EXPECT_EQ(child.ExitStatus(), 128 + SIGHUP);
  EXPECT_EQ(child.TermSignal(), c.hangupIgnored ? 0 : SIGHUP);
  EXPECT_FALSE(std::filesystem::exists(dir.File("velta.txt")));
}

INSTANTIATE_TEST_SUITE_P(Moments, HungUpTerminal,
                         ::testing::Values(HangUpCase{"AtThePrompt", false, false},
                                           HangUpCase{"AtThePromptHangupIgnored", false, true},
                                           HangUpCase{"InTheSearch", true, false},
                                           HangUpCase{"InTheSearchHangupIgnored", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

void* NoSlots(std::size_t) { return nullptr; }

struct FatalCase {
  const char* name;
  const char* keys;
  void (*prepare)(const std::string& dir);
  void (*body)();  // in the child instead of the built program
  const char* fatalLine;
  const char* words;  // how the line in words begins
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
  const std::size_t fatal = out.find(std::string(c.fatalLine) + "\r\r\n");
  ASSERT_NE(fatal, std::string::npos) << out;
  // Then the fault in words on standard error, one line of its own on the
  // screen, and the attributes reset last.
  const std::string after = out.substr(fatal + std::strlen(c.fatalLine) + 3);
  EXPECT_TRUE(after.starts_with(c.words)) << after;
  EXPECT_TRUE(after.ends_with("\r\n\x1b[0m")) << after;
  EXPECT_EQ(after.find('\n'), after.size() - 5) << after;
  EXPECT_TRUE(SameMode(child.Mode(), child.StartMode()));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FatalOnTerminal,
    ::testing::Values(
        FatalCase{"InputEnds", "\x04", NoPreparation, nullptr, "? Fatal error  62 ",
                  "velta: fatal error 62: input ended before a number was read\r\n"},
        FatalCase{"NoSolutionTable", "24\r", NoPreparation, SearchWithoutSlots, "\nFatal error  7 ",
                  "velta: fatal error 7: out of memory\r\n"},
        FatalCase{"ReportIsADirectory", "24\r", ReportNameIsADirectory, nullptr, "\nFatal error  75 ",
                  "velta: fatal error 75: velta.txt cannot be written ("},
        FatalCase{"DirectoryRemoved", "24\r", NoPreparation, SearchInARemovedDirectory,
                  "\nFatal error  76 ", "velta: fatal error 76: velta.txt cannot be created ("},
        FatalCase{"DiskFull", "24\r", ReportGoesToAFullDevice, nullptr, "\nFatal error  61 ",
                  "velta: fatal error 61: disk full while velta.txt was written\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velta::test
