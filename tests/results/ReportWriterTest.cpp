// The report file written in-process into a scratch directory: its exact bytes
// for free and solved slots, and the replacement of an older file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "TestSupport.h"
#include "results/ReportWriter.h"
#include "results/SolutionTable.h"

namespace velta {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Runs the test body in a scratch directory and returns to the old one after.
class ReportWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    oldDir_ = buffer;
    ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
  }
  void TearDown() override { EXPECT_EQ(chdir(oldDir_.c_str()), 0); }

  std::string Report() const { return ReadFile(dir_.File("velta.txt")); }

  TempDir dir_;
  std::string oldDir_;
};

std::string FreeLine(int k) { return std::string("<none>= ").append(std::to_string(k)).append(" \r\n"); }

std::string NothingSolved(int n) {
  std::string report;
  for (int k = 1; k <= n; ++k) report += FreeLine(k);
  return report;
}

TEST_F(ReportWriterTest, NothingSolvedGivesOneNoneLinePerNumber) {
  SolutionTable table;
  ASSERT_EQ(table.CreateSolutionTable(24, nullptr), 0);
  ASSERT_EQ(WriteReport(table).code, 0);
  const std::string report = Report();
  EXPECT_EQ(report.size(), 303u);
  EXPECT_EQ(report, NothingSolved(24));
  EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
}

// "\373" is byte 251, the square-root sign, which the file keeps raw.
TEST_F(ReportWriterTest, SolvedLinesHoldTheDisplayTextWithByte251Raw) {
  SolutionTable table;
  ASSERT_EQ(table.CreateSolutionTable(24, nullptr), 0);
  table.OfferSolution(6.0, 0, "\3734-!(4)-4/4");
  table.OfferSolution(24.0, 0, "4-\3734-\3734+4!");
  ASSERT_EQ(WriteReport(table).code, 0);

  std::string expected = NothingSolved(24);
  expected.replace(expected.find(FreeLine(6)), FreeLine(6).size(), "\3734-!(4)-4/4= 6 \r\n");
  expected.replace(expected.find(FreeLine(24)), FreeLine(24).size(), "4-\3734-\3734+4!= 24 \r\n");
  EXPECT_EQ(Report(), expected);
}

TEST_F(ReportWriterTest, LongerOldFileIsReplacedWhole) {
  WriteFile(dir_.File("velta.txt"), std::string(5000, 'x'));
  SolutionTable table;
  ASSERT_EQ(table.CreateSolutionTable(24, nullptr), 0);
  ASSERT_EQ(WriteReport(table).code, 0);
  EXPECT_EQ(Report(), NothingSolved(24));
}

TEST_F(ReportWriterTest, LargestTableEndsWithTheLineFor8192) {
  SolutionTable table;
  ASSERT_EQ(table.CreateSolutionTable(8192, nullptr), 0);
  table.OfferSolution(8192.0, 0, "4/4^!(4)*\3734");
  ASSERT_EQ(WriteReport(table).code, 0);
  const std::string report = Report();
  const std::string lastLine = "4/4^!(4)*\3734= 8192 \r\n";
  // Every byte of the file, spanning many 512-byte blocks.
  EXPECT_EQ(report, NothingSolved(8191) + lastLine);
  EXPECT_EQ(report.substr(report.size() - 8), " 8192 \r\n");
}

}  // namespace
}  // namespace velta
