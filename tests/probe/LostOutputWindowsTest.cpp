// velta-eval on Windows with answers that cannot be written: no standard
// output at all, or a reader that has gone. The run fails and says so once on
// standard error.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "TestSupport.h"

namespace velta::test {
namespace {

struct LostOutputCase {
  const char* name;
  bool noOutput;
  std::optional<std::size_t> closeOutputAfter;
};
void PrintTo(const LostOutputCase& c, std::ostream* out) { *out << c.name; }

const LostOutputCase kLostOutputCases[] = {
    {"NoStandardOutput", true, std::nullopt},
    {"ReaderGone", false, 0},
};

class LostOutput : public ::testing::TestWithParam<LostOutputCase> {};

TEST_P(LostOutput, SaidOnStandardErrorWithStatus1) {
  ProgramOptions options;
  options.input = "4+4\n4*4\n";
  options.noOutput = GetParam().noOutput;
  options.closeOutputAfter = GetParam().closeOutputAfter;
  options.timeoutSeconds = 60;
  const ProgramResult run = RunProgram(VELTA_EVAL_BINARY, options);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(run.err.starts_with("velta-eval: ")) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
}

INSTANTIATE_TEST_SUITE_P(Outputs, LostOutput, ::testing::ValuesIn(kLostOutputCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velta::test
