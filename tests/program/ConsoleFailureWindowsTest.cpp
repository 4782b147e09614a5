// A console that refuses the program's output on Windows: no standard output
// at all, or a pipe whose reader has gone. The run fails, quickly, with the
// fatal line on standard error, and never puts console bytes into the report.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace velta::test {
namespace {

struct RefusedCase {
  const char* label;
  const char* input;
  const char* report;
  bool noOutput;
  std::optional<std::size_t> closeAfter;  // bytes read before the reader goes
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.label; }

const RefusedCase kRefusedCases[] = {
    {"no_standard_output", "24\n", "N24.velta.txt", true, std::nullopt},
    {"reader_gone_before_the_prompt", "24\n", "N24.velta.txt", false, 0},
    // 40 bytes: the prompt and "? "; the search that follows writes far more.
    {"reader_gone_after_the_prompt", "8192\n", "N8192.velta.txt", false, 40},
};

class RefusedOutputTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedOutputTest, FatalLineGoesToStandardError) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  ProgramOptions options;
  options.input = c.input;
  options.workDir = dir.Path();
  options.noOutput = c.noOutput;
  options.closeOutputAfter = c.closeAfter;
  options.timeoutSeconds = 60;
  const ProgramResult run = RunProgram(VELTA_BINARY, options);
  ASSERT_FALSE(run.timedOut) << "the program kept running after its console failed";
  EXPECT_EQ(run.err, "Fatal error  57 \r\n");
  EXPECT_EQ(run.exitStatus, 1);
  const std::string report = dir.File("velta.txt");
  if (std::filesystem::exists(report)) {
    EXPECT_EQ(ReadFile(report), Fixture(c.report));
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, RefusedOutputTest, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
}  // namespace velta::test
