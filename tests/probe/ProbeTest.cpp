// The velta-eval probe, run as a separate program: one answer line per input
// line, the text handed to Evaluate byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "TestSupport.h"
#include "eval/ExpressionScanner.h"
#include "runtime/numeric/DoubleFields.h"

namespace velta::test {
namespace {

std::string Answer(double value, int evalError) {
  char line[48];
  std::snprintf(line, sizeof line, "%016llx %d\n", static_cast<unsigned long long>(BitsOf(value)),
                evalError);
  return line;
}

// The answer the search's own Evaluate gives for one text.
std::string Expected(std::string_view text) {
  static Evaluator ev;
  if (!ev.SetEvalText(text)) return "fatal 14\n";
  Evaluate(ev, nullptr, {});
  return Answer(ev.value, ev.evalError);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\n";
  return bytes;
}

std::string ExpectedFor(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += Expected(line);
  return out;
}

ProcessResult Probe(const std::string& input) {
  ProcessResult run = RunProcess(VELTA_EVAL_BINARY, input);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  return run;
}

std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

struct LineCase {
  const char* name;
  std::string input;
  std::string output;
};

TEST(ProbeLines, AnswersEachLineWithBitsAndError) {
  using namespace std::string_literals;
  const LineCase cases[] = {
      {"sum", "4+4\n", "4020000000000000 0\n"},
      {"outermost division by zero skipped", "4/(4-4)+4\n", "4020000000000000 0\n"},
      {"division by zero in a group", "(4/(4-4))+4\n", "4010000000000000 11\n"},
      {"overflow captured by NOT", "not(4^4^4)\n", "41f0000000000000 6\n"},
      {"second minus", "--4\n", "c010000000000000 0\n"},
      {"CR LF stripped", "4+4\r\n", "4020000000000000 0\n"},
      {"empty line", "\n", "0000000000000000 0\n"},
      {"CR LF alone", "\r\n", "0000000000000000 0\n"},
      {"last line without LF", "4+4\n4*4", "4020000000000000 0\n4030000000000000 0\n"},
      {"empty lines between", "4\n\n\n4+4\n",
       "4010000000000000 0\n0000000000000000 0\n0000000000000000 0\n4020000000000000 0\n"},
      {"no input at all", "", ""},
      {"NUL inside a number token", "4\0+4\n"s, "4020000000000000 0\n"},
      {"NUL where a token starts", std::string(1, '\0') + "4+4\n", "0000000000000000 0\n"},
      {"tab after the exponent letter", "4E\t44\n", "4931efc659cf7d4c 0\n"},  // 4E44
      {"tabs after the exponent letter in a function", "SQR(4E\t\t\t44\n",
       "4490f0cf064dd592 0\n"},  // 2E22
      // Rounded up to 2^1023 only when it is stored: still the largest binade.
      {"power rounding up to the top binade", "5.6882696219918035E94^3.25\n", "7fe0000000000000 0\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Probe(c.input).out, c.output);
  }
}

TEST(ProbeLines, TextOf1024BytesIsEvaluatedAndLongerIsFatal14) {
  const std::string longest = "44" + Repeat("+4", 511);  // 44 + 511 * 4
  const std::string tooLong = "4" + longest;
  ASSERT_EQ(longest.size(), 1024u);
  // The limit, one past it, and the line after; the CR of CR LF is not counted,
  // but only one CR is stripped; a line far past any buffer; a last line without LF.
  const std::string input = longest + "\n" + tooLong + "\n" + "4+4\n" + longest + "\r\n" + longest +
                            "\r\r\n" + std::string(100000, '4') + "\n" + tooLong;
  const std::string sum = Answer(2088, 0);
  EXPECT_EQ(Probe(input).out,
            sum + "fatal 14\n" + Answer(8, 0) + sum + "fatal 14\nfatal 14\nfatal 14\n");
}

TEST(ProbeLines, EveryByteButLineFeedReachesTheEvaluator) {
  std::vector<std::string> lines;
  for (int b = 0; b < 256; ++b) {
    if (b == '\n') continue;
    const std::string c(1, static_cast<char>(b));
    for (const std::string& line : {c + "4+4", "4" + c + "+4", "4+" + c + "4", "(4" + c + ")*4", c}) {
      lines.push_back(line);
    }
  }
  EXPECT_EQ(Probe(Joined(lines)).out, ExpectedFor(lines));
}

TEST(ProbeLines, DeepNestingIsEvaluated) {
  const LineCase cases[] = {
      {"1000 opening brackets", Repeat("(", 1000) + "4\n", "4010000000000000 0\n"},
      {"500 balanced brackets", Repeat("(", 500) + "4" + Repeat(")", 500) + "+4\n",
       "4020000000000000 0\n"},
      {"only opening brackets", Repeat("(", 1024) + "\n", "0000000000000000 0\n"},
      {"255 nested NOT", Repeat("not(", 255) + "4\n", "c014000000000000 0\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Probe(c.input).out, c.output);
  }
}

TEST(ProbeLines, LongRandomLinesAnswerAsEvaluateDoes) {
  std::mt19937 random(20240611);
  const std::string_view favoured = "4444()()+-*/^ .E&NOTSQRFCTnotsqrfct";
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) {
    const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 1100)(random);
    std::string line;
    while (line.size() < length) {
      const unsigned pick = random();
      char c = pick % 4 != 0 ? favoured[(pick >> 8) % favoured.size()] : static_cast<char>(pick >> 16);
      if (c == '\n') c = '4';
      line.push_back(c);
    }
    lines.push_back(line);
  }
  EXPECT_EQ(Probe(Joined(lines)).out, ExpectedFor(lines));
}

// Every candidate of the search through the probe. The tally of evalError is the
// record of how the candidate space divides; a change in it is a change in what
// the search can find.
TEST(ProbeCandidates, EveryCandidateGetsOneAnswer) {
  const std::vector<std::string> texts = CandidateTexts();
  ASSERT_EQ(texts.size(), 544000u);

  const std::string out = Probe(Joined(texts)).out;
  std::map<int, int> tally;
  std::size_t start = 0;
  std::size_t index = 0;
  for (; start < out.size() && index < texts.size(); ++index) {
    const std::size_t end = out.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "answer " << index << " has no line end";
    const std::string line = out.substr(start, end - start + 1);
    ASSERT_EQ(line, Expected(texts[index])) << "candidate " << index << ": " << texts[index];
    ++tally[std::atoi(line.c_str() + 17)];
    start = end + 1;
  }
  EXPECT_EQ(index, texts.size());
  EXPECT_EQ(start, out.size()) << "more answers than candidates";
  // No candidate divides by zero inside a group: a divisor there is a term or a
  // power of terms, never zero, so 11 arises only at the outermost level, where
  // it is skipped.
  const std::map<int, int> recorded = {{0, 478900}, {5, 51940}, {6, 13160}};
  EXPECT_EQ(tally, recorded);
}

}  // namespace
}  // namespace velta::test
