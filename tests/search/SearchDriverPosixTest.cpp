// The search below the prompt, run in-process: its transcript and report, the
// agreement between echo lines and report lines, the early stop at the exact
// candidate that completes the table, and the fatal path of a failed table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TestSupport.h"
#include "eval/ExpressionScanner.h"
#include "results/SolutionTable.h"
#include "runtime/console/ConsoleOut.h"
#include "search/CandidateGenerator.h"
#include "search/SearchDriver.h"

namespace velta {
namespace {

using test::ChildResult;
using test::Fixture;
using test::ReadFile;
using test::RunChild;
using test::SplitLines;
using test::TempDir;
using test::WithInput;

constexpr int kSets = 17;
constexpr int kPerSet = 32000;

// Everything below the prompt line, as SearchForTarget writes it.
std::string BelowPrompt(const std::string& transcript) {
  return transcript.substr(transcript.find("\r\n") + 2);
}

struct SearchRun {
  std::string transcript;
  std::string report;
};

// SearchForTarget in a scratch directory, which receives the report.
SearchRun RunSearchFor(std::int16_t targetCount) {
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return {};
  TempDir dir;
  if (chdir(dir.Path().c_str()) != 0) return {};
  StringSink sink;
  {
    ConsoleOut console(sink, ConsoleStyle::Stream);
    SearchForTarget(console, targetCount);
    console.Flush();
  }
  SearchRun run{sink.bytes, ReadFile(dir.File("velta.txt"))};
  if (chdir(cwd) != 0) ADD_FAILURE() << "cannot return to " << cwd;
  return run;
}

// The parts of a transcript that the checks below read.
struct Transcript {
  std::vector<int> headers;  // set numbers in order of appearance
  std::vector<std::pair<int, std::string>> echoes;  // k and display text
  long calculations = -1;
  int found = -1;
  int target = -1;
};

Transcript Parse(const std::string& bytes) {
  Transcript t;
  for (const std::string& line : SplitLines(bytes)) {
    int set = 0, of = 0, found = 0, target = 0;
    long count = 0;
    char rest[8] = {};
    if (std::sscanf(line.c_str(), "Solution set: %d of %d %1s", &set, &of, rest) == 2) {
      EXPECT_EQ(of, kSets);
      EXPECT_EQ(line, std::string("Solution set: ").append(std::to_string(set)).append(" of 17 "));
      t.headers.push_back(set);
    } else if (line.size() > 1 && line[0] == ' ' && line.find(" = ") != std::string::npos) {
      const std::size_t eq = line.find(" = ");
      t.echoes.emplace_back(std::atoi(line.c_str() + 1), line.substr(eq + 3));
      EXPECT_EQ(line.substr(0, eq + 1),
                std::string(" ").append(std::to_string(t.echoes.back().first)).append(" "))
          << line;
    } else if (std::sscanf(line.c_str(), "%ld calculations complete%1s", &count, rest) == 2 &&
               rest[0] == '.') {
      t.calculations = count;
    } else if (std::sscanf(line.c_str(), "%d solutions of %d found%1s", &found, &target, rest) == 3) {
      t.found = found;
      t.target = target;
    }
  }
  return t;
}

class SearchRunTest : public ::testing::TestWithParam<int> {};

TEST_P(SearchRunTest, TranscriptReportAndEchoLinesAgree) {
  const int n = GetParam();
  const std::string name = std::string("N").append(std::to_string(n));
  const SearchRun run = RunSearchFor(static_cast<std::int16_t>(n));
  EXPECT_EQ(run.transcript, BelowPrompt(Fixture(name + ".transcript")));
  EXPECT_EQ(run.report, Fixture(name + ".velta.txt"));

  const Transcript t = Parse(run.transcript);
  ASSERT_EQ(t.target, n);
  EXPECT_EQ(t.found, static_cast<int>(t.echoes.size()));

  // One echo line per number found, each matching the report line of its number.
  std::map<int, std::string> solved;
  for (const auto& [k, display] : t.echoes) {
    EXPECT_TRUE(k >= 1 && k <= n) << k;
    EXPECT_TRUE(solved.emplace(k, display).second) << k << " echoed twice";
  }
  const std::vector<std::string> lines = SplitLines(run.report);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(n));
  for (int k = 1; k <= n; ++k) {
    const auto it = solved.find(k);
    const std::string text = it == solved.end() ? "<none>" : it->second;
    EXPECT_EQ(lines[k - 1], std::string(text).append("= ").append(std::to_string(k)).append(" "))
        << "line " << k;
  }

  std::vector<int> expectedHeaders;
  if (t.found < n) {
    EXPECT_EQ(t.calculations, kSets * kPerSet);
    for (int set = 1; set <= kSets; ++set) expectedHeaders.push_back(set);
    EXPECT_EQ(t.headers, expectedHeaders);
    return;
  }

  // Early stop: the count names the candidate that filled the last free slot,
  // and no header after its set was written.
  ASSERT_GT(t.calculations, 0);
  const int set = static_cast<int>((t.calculations - 1) / kPerSet) + 1;
  const int position = static_cast<int>(t.calculations - static_cast<long>(set - 1) * kPerSet);
  for (int s = 1; s <= set; ++s) expectedHeaders.push_back(s);
  EXPECT_EQ(t.headers, expectedHeaders);

  const CandidateIndices in = IndicesOfPosition(position);
  Evaluator ev;
  DisplayText display;
  BuildCandidate(kOperatorAlphabet, set, in.a, in.b, in.c, in.f1, in.f2, in.f3, in.f4, ev.evalText,
                 ev.evalLength, display);
  EXPECT_EQ(display.View(), t.echoes.back().second);
  Evaluate(ev, nullptr, display.View());
  EXPECT_EQ(ev.evalError, 0);
  EXPECT_EQ(ev.value, static_cast<double>(t.echoes.back().first));
}

INSTANTIATE_TEST_SUITE_P(Targets, SearchRunTest, ::testing::Values(24, 100, 8192),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string("N").append(std::to_string(info.param));
                         });

// For N = 24 the stop comes in set 1 at candidate 625, which solves 6, the last
// number missing when it is built.
TEST(SearchDriverTest, TwentyFourStopsAtCandidate625OfSet1) {
  const SearchRun run = RunSearchFor(24);
  const Transcript t = Parse(run.transcript);
  EXPECT_EQ(t.headers, std::vector<int>{1});
  EXPECT_EQ(t.calculations, 625);
  ASSERT_EQ(t.echoes.size(), 24u);

  std::vector<bool> seen(25, false);
  for (std::size_t i = 0; i + 1 < t.echoes.size(); ++i) seen[t.echoes[i].first] = true;
  int missing = 0;
  for (int k = 1; k <= 24; ++k) {
    if (!seen[k]) {
      EXPECT_EQ(missing, 0) << "more than one number missing before the last echo";
      missing = k;
    }
  }

  const CandidateIndices in = IndicesOfPosition(625);
  Evaluator ev;
  DisplayText display;
  BuildCandidate(kOperatorAlphabet, 1, in.a, in.b, in.c, in.f1, in.f2, in.f3, in.f4, ev.evalText,
                 ev.evalLength, display);
  EXPECT_EQ(display.View(), t.echoes.back().second);
  Evaluate(ev, nullptr, display.View());
  EXPECT_EQ(ev.evalError, 0);
  EXPECT_EQ(ev.value, static_cast<double>(missing));
}

void* NoMemory(std::size_t) { return nullptr; }

// The whole program in a forked child whose table cannot be reserved: the fatal
// line follows the echoed input at once, and nothing is set up or written.
TEST(SearchDriverTest, FailedTableReservationEndsRightAfterThePrompt) {
  TempDir dir;
  const ChildResult run = RunChild(
      [&] {
        if (chdir(dir.Path().c_str()) != 0) _exit(126);
        SetSlotAllocator(NoMemory);
        RunSearch();
      },
      WithInput("24\n"));
  EXPECT_EQ(run.out, "Enter solutions to search for(24-8192)? 24\r\nFatal error  7 \r\n");
  EXPECT_EQ(run.err, "velta: fatal error 7: out of memory\n");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.File("velta.txt")));
}

}  // namespace
}  // namespace velta
