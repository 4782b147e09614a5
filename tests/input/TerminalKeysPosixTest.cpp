// The terminal's own special keys at the prompt, as stty sets them, and a
// pasted CR LF: the built program as a job on a pseudo-terminal.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <string_view>

#include "PtyChild.h"
#include "TestSupport.h"

namespace velta::test {
namespace {

using namespace std::string_view_literals;

constexpr char kPrompt[] = "Enter solutions to search for(24-8192)? ";
constexpr int kUsual = -1;  // the setting as the terminal has it

struct SettingCase {
  const char* name;
  int setting;  // an index into c_cc
  int byte;  // its new byte, _POSIX_VDISABLE for none, or kUsual
  std::string_view keys;
  int status;
  const char* shown;  // in the output
};
std::ostream& operator<<(std::ostream& out, const SettingCase& c) { return out << c.name; }

class TerminalSettings : public ::testing::TestWithParam<SettingCase> {};

std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST_P(TerminalSettings, KeysFollowTheSettings) {
  const SettingCase& c = GetParam();
  TempDir dir;
  PtyChild child(
      [&c] {
        termios mode{};
        tcgetattr(STDIN_FILENO, &mode);
        if (c.byte != kUsual) mode.c_cc[c.setting] = static_cast<cc_t>(c.byte);
        tcsetattr(STDIN_FILENO, TCSANOW, &mode);
        PtyChild::ProgramAsJob()();
      },
      "xterm", dir.Path());
  ASSERT_TRUE(child.WaitForOutput(kPrompt));
  child.Type(c.keys);
  // A break waits for one more key after its pause.
  for (int attempt = 0; attempt < 50 && !child.WaitForExit(200); ++attempt) {
    if (child.Output().find("Hit any key") != std::string::npos) child.Type("x");
  }
  ASSERT_FALSE(child.Running()) << child.Output();
  EXPECT_EQ(child.ExitStatus(), c.status) << child.Output();
  EXPECT_NE(child.Output().find(c.shown), std::string::npos) << child.Output();
  EXPECT_EQ(Count(child.Output(), kPrompt), 1u) << child.Output();
  EXPECT_EQ(child.Output().find("[stopped]"), std::string::npos) << child.Output();
  // Every key typed was the program's: nothing is left for the shell.
  EXPECT_NE(child.Output().find("\r\n[left 0]\r\n"), std::string::npos) << child.Output();
}

constexpr int kNone = _POSIX_VDISABLE;
constexpr char kFound[] = "24 solutions of 24 found.";

INSTANTIATE_TEST_SUITE_P(
    Stty, TerminalSettings,
    ::testing::Values(SettingCase{"InterruptMovedBreaks", VINTR, 0x18, "12\x18", 130, "12*Break*"},
                      SettingCase{"CtrlCOrdinaryOnceInterruptMoved", VINTR, 0x18,
                                  "2\x03"
                                  "4\r",
                                  0, kFound},
                      SettingCase{"InterruptDisabled", VINTR, kNone,
                                  "2\x03"
                                  "4\r",
                                  0, kFound},
                      // A disabled key has no byte at all, not the byte that
                      // stands for "disabled": Ctrl-@ types that.
                      SettingCase{"InterruptDisabledCtrlAtIsNoBreak", VINTR, kNone,
                                  "2\0"
                                  "4\r"sv,
                                  0, kFound},
                      SettingCase{"SuspendDisabled", VSUSP, kNone,
                                  "2\x1a"
                                  "4\r",
                                  0, kFound},
                      SettingCase{"QuitDisabled", VQUIT, kNone,
                                  "2\x1c"
                                  "4\r",
                                  0, kFound},
                      SettingCase{"EndOfInputMoved", VEOF, 0x02, "\x02", 1, "Fatal error  62"},
                      SettingCase{"EndOfInputDisabled", VEOF, kNone,
                                  "\x04"
                                  "24\r",
                                  0, kFound},
                      SettingCase{"EraseAdded", VERASE, '#', "245#\r", 0, kFound},
                      SettingCase{"KillAdded", VKILL, 0x18,
                                  "99\x18"
                                  "24\r",
                                  0, kFound},
                      // A pasted CR LF is one Enter, after a refused line and
                      // after the accepted one.
                      SettingCase{"PastedCarriageReturnLineFeedIsOneEnter", VINTR, kUsual,
                                  "abc\r\n24\r\n", 0, "Redo from start"},
                      SettingCase{"PastedAnswerLeavesNoLineFeed", VINTR, kUsual, "24\r\n", 0, kFound},
                      // The key that comes in the gap after a CR begins the next line.
                      SettingCase{"PastedLinesEndedByCarriageReturnAlone", VINTR, kUsual, "abc\r24\r", 0,
                                  kFound}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velta::test
