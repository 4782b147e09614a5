// Transcripts of the built program with both streams redirected: the prompt
// cycle, the layout of a whole run, and the end of input at the prompt.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace velta::test {
namespace {

const std::string kPrompt = "Enter solutions to search for(24-8192)";
const std::string kLongLine = "24" + std::string(253, ' ') + "xyz\n";

// The golden transcript from the banner on, i.e. after the accepted input line.
std::string FromBanner(const std::string& fixture) {
  const std::string transcript = Fixture(fixture);
  return transcript.substr(transcript.find("\r\n") + 2);
}

struct PromptCase {
  const char* label;
  const char* input;
  std::string prompting;  // every byte before the banner
  const char* fixture;  // the run that follows
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.label; }

// A refused number brings the prompt text back on a new line; an invalid line
// is answered by "Redo from start" and a bare "? ".
const PromptCase kPromptCases[] = {
    {"invalid_then_refused", "abc\n23.9\n8193\n\n24\n",
     kPrompt + "? abc\r\n\r\nRedo from start\r\n? 23.9\r\n" + kPrompt + "? 8193\r\n" + kPrompt +
         "? \r\n" + kPrompt + "? 24\r\n",
     "N24.transcript"},
    {"overflow", "1E39\n24\n", kPrompt + "? 1E39\r\n\r\nOverflow\r\nRedo from start\r\n? 24\r\n",
     "N24.transcript"},
    {"negative_then_trailing_letters_then_fraction", "-5\n100abc\n24.9\n",
     kPrompt + "? -5\r\n" + kPrompt + "? 100abc\r\n\r\nRedo from start\r\n? 24.9\r\n", "N24.transcript"},
    {"letters_then_hundred", "abc\n100\n", kPrompt + "? abc\r\n\r\nRedo from start\r\n? 100\r\n",
     "N100.transcript"},
    {"cr_before_lf_dropped", "abc\r\n24\r\n", kPrompt + "? abc\r\n\r\nRedo from start\r\n? 24\r\n",
     "N24.transcript"},
    {"last_line_without_lf", "24", kPrompt + "? 24\r\n", "N24.transcript"},
    // Only the first 255 bytes of a line count: the letters past them are dropped.
    {"long_line_cut_at_255", kLongLine.c_str(), kPrompt + "? " + kLongLine.substr(0, 255) + "\r\n",
     "N24.transcript"},
};

class PromptTest : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PromptTest, TranscriptShowsEveryPromptAndRetry) {
  const PromptCase& c = GetParam();
  TempDir dir;
  const ProcessResult run = RunProcess(VELTA_BINARY, c.input, dir.Path());
  EXPECT_EQ(run.out, c.prompting + FromBanner(c.fixture));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, PromptTest, ::testing::ValuesIn(kPromptCases),
                         [](const ::testing::TestParamInfo<PromptCase>& info) {
                           return std::string(info.param.label);
                         });

struct EndOfInputCase {
  const char* label;
  const char* input;
  std::string transcript;
};

void PrintTo(const EndOfInputCase& c, std::ostream* os) { *os << c.label; }

const EndOfInputCase kEndOfInputCases[] = {
    {"empty", "", kPrompt + "? Fatal error  62 \r\n"},
    {"invalid_without_lf", "abc", kPrompt + "? abc\r\n\r\nRedo from start\r\n? Fatal error  62 \r\n"},
    {"refused", "23\n", kPrompt + "? 23\r\n" + kPrompt + "? Fatal error  62 \r\n"},
};

class EndOfInputTest : public ::testing::TestWithParam<EndOfInputCase> {};

TEST_P(EndOfInputTest, InputEndingBeforeANumberIsFatal) {
  TempDir dir;
  const ProcessResult run = RunProcess(VELTA_BINARY, GetParam().input, dir.Path());
  EXPECT_EQ(run.out, GetParam().transcript);
  EXPECT_EQ(run.err, "velta: fatal error 62: input ended before a number was read\n");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.File("velta.txt")));
}

INSTANTIATE_TEST_SUITE_P(Inputs, EndOfInputTest, ::testing::ValuesIn(kEndOfInputCases),
                         [](const ::testing::TestParamInfo<EndOfInputCase>& info) {
                           return std::string(info.param.label);
                         });

struct LayoutCase {
  const char* input;
  int lastSet;  // the last header written
  std::vector<std::string> summary;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << "last set " << c.lastSet; }

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Banner, "Calculating: " ending at the first header, an empty line before
// every later header, and the summary after one empty line.
TEST_P(LayoutTest, BannerHeadersAndSummary) {
  const LayoutCase& c = GetParam();
  TempDir dir;
  const ProcessResult run = RunProcess(VELTA_BINARY, c.input, dir.Path());
  ASSERT_EQ(run.exitStatus, 0);
  ASSERT_EQ(run.out.substr(run.out.size() - 2), "\r\n");
  const std::vector<std::string> lines = SplitLines(run.out);
  ASSERT_GT(lines.size(), 8u);
  EXPECT_EQ(lines[1], "Velta v1.2a: Calculates velta problem;");
  EXPECT_EQ(lines[2], "Calculating: ");

  std::vector<std::size_t> headerAt;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("Solution set:", 0) == 0) headerAt.push_back(i);
  }
  ASSERT_EQ(headerAt.size(), static_cast<std::size_t>(c.lastSet));
  EXPECT_EQ(headerAt[0], 3u);
  for (int set = 1; set <= c.lastSet; ++set) {
    const std::size_t at = headerAt[set - 1];
    EXPECT_EQ(lines[at], std::string("Solution set: ").append(std::to_string(set)).append(" of 17 "));
    if (set > 1) {
      EXPECT_EQ(lines[at - 1], "") << "before set " << set;
    }
  }

  std::vector<std::string> tail(lines.end() - 4, lines.end());
  std::vector<std::string> expected{""};
  expected.insert(expected.end(), c.summary.begin(), c.summary.end());
  EXPECT_EQ(tail, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LayoutTest,
    ::testing::Values(LayoutCase{"24\n",
                                 1,
                                 {"625 calculations complete.", "24 solutions of 24 found.",
                                  "Solutions written to velta.txt"}},
                      LayoutCase{"8192\n",
                                 17,
                                 {"544000 calculations complete.", "1300 solutions of 8192 found.",
                                  "Solutions written to velta.txt"}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) {
      const std::string_view input = info.param.input;
      return std::string("N").append(input.substr(0, input.find('\n')));
    });

}  // namespace
}  // namespace velta::test
