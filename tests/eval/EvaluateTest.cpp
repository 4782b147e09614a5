#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "NumericSupport.h"
#include "eval/ExpressionScanner.h"
#include "runtime/numeric/DoubleFields.h"

namespace velta {
namespace {

using test::Hex;

struct Outcome {
  double value;
  int evalError;
};

Outcome EvaluateText(Evaluator& ev, std::string_view text) {
  EXPECT_TRUE(ev.SetEvalText(text));
  Evaluate(ev, nullptr, {});
  return {ev.value, ev.evalError};
}

Outcome EvaluateText(std::string_view text) {
  Evaluator ev;
  return EvaluateText(ev, text);
}

constexpr bool kAnyValue = false;

struct Case {
  std::string_view text;
  double value;
  int evalError;
  bool checkValue = true;
};

void ExpectOutcomes(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE("text \"" + std::string(c->text) + "\"");
    const Outcome got = EvaluateText(c->text);
    EXPECT_EQ(got.evalError, c->evalError);
    if (c->checkValue) {
      EXPECT_EQ(Hex(got.value), Hex(c->value));
    }
  }
}

const double kSqrt2 = DoubleOfBits(0x3FF6A09E667F3BCDULL);

// Texts as the candidate generator builds them.
TEST(EvaluateTest, CandidateTexts) {
  const Case cases[] = {
      {"not(4)*not(4)-4-4", 17, 0}, {"-not(4*4)-4/4", 16, 0},
      {"(4+4)*4-4", 28, 0},         {"-(4+4)*4-4", -36, 0},
      {"-4^4/4-4", 60, 0},          {"not(not(4))+4-4*4", -8, 0},
      {"-not(4)+4+4+4", 17, 0},     {"fct(4)-4-4-4", 12, 0},
      {"sqr(4)*sqr(4)+4/4", 5, 0},  {"4-4-4-4", -8, 0},
      {"4/4/4/4", 0.0625, 0},       {"not(4/not(4))+4-4", 0, 5, kAnyValue},  // the argument is -0.8
      {"4/(4-4)+4", 8, 0},
  };
  ExpectOutcomes(std::begin(cases), std::end(cases));
}

// Precedence and grouping: a unary minus binds tighter than "^", "^" and the
// other operators group from the left.
TEST(EvaluateTest, PrecedenceAndGrouping) {
  const Case cases[] = {
      {"-4^4", 256, 0},      {"-(4^4)", -256, 0},   {"4^-4", 0.00390625, 0}, {"4*-4", -16, 0},
      {"4^4^4", 0x1p32, 0},  {"4-4-4", -4, 0},      {"4/4/4", 0.25, 0},      {"4+4*4", 20, 0},
      {"4*4^sqr(4)", 64, 0}, {"(4+4)^(4/4)", 8, 0}, {"4^sqr(4)", 16, 0},     {"4^(4/(4+4))", 2, 0},
      {"-(4-4)", -0.0, 0},  // negating a zero group gives -0
  };
  ExpectOutcomes(std::begin(cases), std::end(cases));
}

TEST(EvaluateTest, Functions) {
  const Case cases[] = {
      {"not(4)", -5, 0},
      {"-not(4)", 5, 0},
      {"not(not(4))", 4, 0},
      {"not(sqr(4))", -3, 0},
      {"not(fct(4))", -25, 0},
      {"not(-2147483648)", 2147483647, 0},
      {"not(2147483647)", -2147483648.0, 0},
      {"not(-(4-4))", -1, 0},
      {"not(2147483648)", 2147483648.0, 6},  // the slot keeps the argument
      {"not(4^4^4)", 0x1p32, 6},
      {"not(2.5)", 2.5, 5},
      {"sqr(4)", 2, 0},
      {"sqr(2)", kSqrt2, 0},
      {"SQR(2)", kSqrt2, 0},
      {"sqr(-(4-4))", -0.0, 0},  // the root of -0 is -0
      {"sqr(2435)", 0x1.8ac40868f92c2p+5, 0},  // rounded to extended, then to double
      {"SQR(2.5)", 2.5, 5},
      {"SQR(0-4)", -4, 5},
      {"FCT(1)", 1, 0},
      {"fct(4)", 24, 0},
      {"FCT(0)", 0, 5},
      {"FCT(2.5)", 2.5, 5},
      {"FCT(0-4)", -4, 5},
      {"FCT(171)", 171, 6},
      {"FCT(170)", 0, 0, kAnyValue},
      // Lower and mixed case read as the upper-case words.
      {"Fct(4)+sQr(4)", 26, 0},
      // The name alone: the argument is the slot's 0.
      {"NOT", -1, 0},
      {"SQR", 0, 0},
      {"FCT", 0, 5},
  };
  ExpectOutcomes(std::begin(cases), std::end(cases));
}

// A fault inside a group or an argument rejects the candidate; one at the
// outermost level only skips that operator.
TEST(EvaluateTest, FaultsInsideAndOutsideGroups) {
  const Case cases[] = {
      {"4/(4-4)+4", 8, 0},
      {"(4/(4-4))+4", 4, 11},  // the group keeps its partial 4; "+4" is never read
      {"(4-4)^not(4)+4", 4, 0},
      {"((4-4)^not(4))+4", 0, 5},
      {"4*4^fct(4)^fct(4)", 0x1p50, 0},
      {"4*(4^fct(4)^fct(4))", 0x1p50, 6},  // the group's slot keeps 2^48
      {"not(fct(4)^fct(4))+4+4", 0, 6, kAnyValue},
      {"(fct(4)^fct(4)^fct(4))+4", 0, 6, kAnyValue},
      {"((fct(4)^fct(4))^fct(4))", 0, 6, kAnyValue},
      {"4/(4-4)/(4-4)", 4, 0},
      {"(4-4)/(4-4)", 0, 0},  // 0/0 skipped at the outermost level
      {"((4-4)/(4-4))", 0, 6},  // 0/0 is an overflow, not a division by zero
      {"(4/(4-4))", 4, 11},
      {"(4-4)^-4", 0, 0},
      {"((4-4)^-4)", 0, 5},  // +0 to a negative power
      {"-(4-4)^-4", -0.0, 0},  // -0 to a negative power, skipped
      {"(-(4-4)^-4)", -0.0, 6},  // the same captured: code 6 for a base of -0
      {"-(4-4)^4", 0.0, 0},  // (-0)^4 is +0
      {"-(4-4)^3", 0.0, 0},  // (-0)^3 is +0 as well
      {"(0-4)^(4/(4+4))", -4, 0},  // a negative base, exponent 0.5: skipped
      {"((0-4)^(4/(4+4)))", -4, 5},
      {"1E400", 0, 6},  // a numeral beyond the double range, captured by its primary
      {"4+1E400", 4, 6},
      // The faulting numeral stays the current token: "+4" is never reached,
      // and a group's closing step consumes the numeral, not the ")".
      {"1E400+4", 0, 6},
      {"(1E400)+4", 0, 6},
      {"NOT(1E400)+4", -1, 6},
      {"SQR(0-4)+4", -4, 5},  // the captured root leaves ")" current
      // The capture leaves the inner ")" current: the outer group ends there, and
      // the "+4" after it is added at the outermost level.
      {"4*(4+(4/(4-4))+4)", 36, 11},
      // Two captured faults in one candidate: the last one's code stays.
      {"((4/0)+(0/0))", 0, 6, kAnyValue},
      {"((4/0)+sqr(-1))", 0, 5, kAnyValue},
      {"((0/0)+(4/0))", 0, 11, kAnyValue},
  };
  ExpectOutcomes(std::begin(cases), std::end(cases));
}

// The parser never fails on malformed text: misplaced tokens leave values as
// they are, and what follows the outermost expression is never read.
TEST(EvaluateTest, MalformedText) {
  const Case cases[] = {
      {"", 0, 0},
      {"4)4", 4, 0},
      {"--4", -4, 0},
      {"4+*4", 4, 0},
      {"4+4+)", 12, 0},
      // Every level keeps its own right operand from its previous pass.
      {"4*4*)", 64, 0},
      {"2^3^)", 512, 0},
      {"(4^-4^)", 0x1p32, 0},  // (4^-4)^-4: the group's power loop reuses -4
      {"4+4+NOT", 3, 0},  // NOT of the right operand's previous 4
      {"(4(4))+4", 4, 0},
      {"NOT-4)", -5, 0},  // the token after the name is consumed whatever it is
      {"NOT(4", -5, 0},
      {"(4+4", 8, 0},
      {"4+SQR4", 4, 0},  // an unknown word is skipped
      {"4*NOTHING(4)", 0, 0},
      {"-", -0.0, 0},
      {"^4", 0, 0},
      {")4", 0, 0},
  };
  ExpectOutcomes(std::begin(cases), std::end(cases));
}

// How bytes outside the expression language and numerals inside a token read.
TEST(EvaluateTest, BlanksBytesAndNumerals) {
  const Case cases[] = {
      {"not(4) + 4", -1, 0},
      {" 4 4 + 4 ", 48, 0},
      {"4 4+4", 48, 0},
      {"4\t4", 44, 0},  // a tab inside a number is part of it
      {"4\t+4", 8, 0},
      {"4+\t4", 4, 0},  // a tab where a token would start ends the scan
      {"4 +\t4", 4, 0},  // also beside a space, which is removed
      {"4+zz+4", 8, 0},  // z upper-cased: a word that is passed over
      {"\t4", 0, 0},
      {"4\xfb+4", 8, 0},  // byte 251 after a digit belongs to the number
      {"4+\xfb"
       "4",
       4, 0},  // and where a token would start ends the scan
      {"4D2", 400, 0},
      {"4d2", 400, 0},
      {"4E", 4, 0},
      {"1E2*4", 400, 0},
      {"4A", 4, 0},
      {"2.5*4", 10, 0},
      {"&H64", 0, 0},  // "&" starts no token
  };
  ExpectOutcomes(std::begin(cases), std::end(cases));
}

// 24^24 is whole and a double; the power loop keeps it after skipping the two
// overflowing powers. Its last bit belongs to the power method, so allow an ulp.
TEST(EvaluateTest, OverflowingPowersAreSkippedAtTheOutermostLevel) {
  const double exact = std::ldexp(282429536481.0, 72);
  for (std::string_view text : {"fct(4)^fct(4)^fct(4)^fct(4)", "(fct(4)^fct(4))^fct(4)"}) {
    SCOPED_TRACE(std::string(text));
    const Outcome got = EvaluateText(text);
    EXPECT_EQ(got.evalError, 0);
    EXPECT_LE(std::fabs(got.value - exact), exact * 0x1p-52) << Hex(got.value);
    EXPECT_EQ(std::floor(got.value), got.value);
  }
}

// Each step of the factorial is a double times a counter below 256: exact in
// the 64-bit significand, so the product is the double product rounded once
// per step, as the plain double loop computes it.
TEST(EvaluateTest, FactorialIsTheRoundedChain) {
  double product = 1;
  for (int n = 1; n <= 170; ++n) {
    product *= n;
    const std::string text = "FCT(" + std::to_string(n) + ")";
    SCOPED_TRACE(text);
    const Outcome got = EvaluateText(text);
    ASSERT_EQ(got.evalError, 0);
    ASSERT_EQ(Hex(got.value), Hex(product));
  }
}

TEST(EvaluateTest, LongestText) {
  std::string text = "4";
  for (int i = 0; i < 511; ++i) text += "+4";
  text += "*";  // 1024 bytes
  ASSERT_EQ(text.size(), kMaxEvalTextLength);
  const Outcome got = EvaluateText(text);
  EXPECT_EQ(got.evalError, 0);
  EXPECT_EQ(got.value, 2044.0);  // the last 4 times the empty operand 0
  Evaluator ev;
  EXPECT_FALSE(ev.SetEvalText(text + "4"));
}

// Every Evaluate counts once, whatever the outcome, and leaves nothing behind
// that changes the next one.
TEST(EvaluateTest, CountsAndRepeats) {
  const std::string_view texts[] = {
      "4+4", "",   "(4/(4-4))+4", "not(4/not(4))+4-4",   "FCT(171)",
      "4)4", "\t", "-(4-4)",      "4*(4^fct(4)^fct(4))",
  };
  Evaluator ev;
  double count = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::string_view text : texts) {
      SCOPED_TRACE("text \"" + std::string(text) + "\"");
      const Outcome first = EvaluateText(ev, text);
      EXPECT_EQ(ev.calculationCount, ++count);
      const Outcome again = EvaluateText(ev, text);
      EXPECT_EQ(ev.calculationCount, ++count);
      EXPECT_EQ(Hex(again.value), Hex(first.value));
      EXPECT_EQ(again.evalError, first.evalError);
      const Outcome fresh = EvaluateText(text);
      EXPECT_EQ(Hex(fresh.value), Hex(first.value));
      EXPECT_EQ(fresh.evalError, first.evalError);
    }
  }
  // A clean text right after a faulting one has no error.
  EvaluateText(ev, "(4/(4-4))+4");
  EXPECT_EQ(EvaluateText(ev, "4+4").evalError, 0);
  // A numeral at the end of a short text reads nothing of a longer text
  // evaluated before it in the same place.
  EvaluateText(ev, "444444+4");
  const Outcome shorter = EvaluateText(ev, "sqr(4");
  EXPECT_EQ(shorter.value, 2);
  EXPECT_EQ(shorter.evalError, 0);
}

}  // namespace
}  // namespace velta
