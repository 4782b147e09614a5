// Whole runs of the built program with both streams redirected.
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace velta::test {
namespace {

// The input is everything the program gets on standard input, line end included; the other two
// members are fixture names, not contents.
struct GoldenCase {
  const char* input;
  const char* transcript;
  const char* report;
};

class GoldenRun : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRun, TranscriptAndReportMatchByteForByte) {
  TempDir dir;
  // Running in a fresh directory means the velta.txt read below can only come from this run.
  const ProcessResult run = RunProcess(VELTA_BINARY, GetParam().input, dir.Path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, Fixture(GetParam().transcript));
  EXPECT_EQ(ReadFile(dir.File("velta.txt")), Fixture(GetParam().report));
}

// 24 and 8192 are the ends of the range the prompt accepts.
INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenRun,
                         ::testing::Values(GoldenCase{"24\n", "N24.transcript", "N24.velta.txt"},
                                           GoldenCase{"100\n", "N100.transcript", "N100.velta.txt"},
                                           GoldenCase{"8192\n", "N8192.transcript", "N8192.velta.txt"}));

}  // namespace
}  // namespace velta::test
