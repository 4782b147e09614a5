// velta-eval with answers that cannot be written, or texts that cannot be
// read: the run fails and says so once on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include "ChildProcess.h"
#include "TestSupport.h"

namespace velta::test {
namespace {

// Answers that cannot be written: a full device, a closed stream, a reader that
// has gone while SIGPIPE is ignored. The run fails and says so once.
struct LostOutputCase {
  const char* name;
  void (*setUp)();
  std::optional<std::size_t> closeOutputAfter;
};
void PrintTo(const LostOutputCase& c, std::ostream* out) { *out << c.name; }

const LostOutputCase kLostOutputCases[] = {
    {"FullDevice",
     [] {
       const int full = open("/dev/full", O_WRONLY);
       if (full < 0) _exit(125);
       dup2(full, STDOUT_FILENO);
       close(full);
     },
     std::nullopt},
    {"Closed", [] { close(STDOUT_FILENO); }, std::nullopt},
    {"ReaderGone", [] { signal(SIGPIPE, SIG_IGN); }, 0},
};

class LostOutput : public ::testing::TestWithParam<LostOutputCase> {};

TEST_P(LostOutput, SaidOnStandardErrorWithStatus1) {
  ChildOptions options = WithInput("4+4\n4*4\n");
  options.closeOutputAfter = GetParam().closeOutputAfter;
  const ChildResult run = RunChild(
      [] {
        GetParam().setUp();
        ExecProgram(VELTA_EVAL_BINARY);
      },
      options);
  ASSERT_FALSE(run.timedOut);
  if (run.exitStatus == 125) GTEST_SKIP() << "no /dev/full on this machine";
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(run.err.starts_with("velta-eval: ")) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
}

INSTANTIATE_TEST_SUITE_P(Outputs, LostOutput, ::testing::ValuesIn(kLostOutputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A read that fails after some lines: the answers to those still go out, then
// the failure is said, and the run has failed.
TEST(LostInput, AnswersSoFarWrittenBeforeTheFailure) {
  const int input = ReadEndFailingAfter("4+4\n4*4\n");
  ASSERT_GE(input, 0);
  const ChildResult run = RunChild([input] {
    dup2(input, STDIN_FILENO);
    close(input);
    ExecProgram(VELTA_EVAL_BINARY);
  });
  close(input);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.out, "4020000000000000 0\n4030000000000000 0\n");
  EXPECT_EQ(run.err,
            "velta-eval: cannot read the texts: " + std::string(std::strerror(ECONNRESET)) + "\n");
  EXPECT_EQ(run.exitStatus, 1);
}

}  // namespace
}  // namespace velta::test
