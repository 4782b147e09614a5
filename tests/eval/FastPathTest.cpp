// The parser reads the terms the candidates write at once, where the steps one
// by one would read them token by token: a single digit without the numeral
// reader, a lone digit as a whole group or argument without the descent, and
// a whole function term of one digit from a table. Each of them must leave
// what its general twin leaves: the value's bits, evalError and the place
// where the scan stands, in every place a term can stand.
//
// The twin of each is the same text with the digit written "0d": a numeral of
// two characters, which none of them takes, so that it goes the general way:
// the descent, the numeral reader and the function's own steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "eval/ExpressionScanner.h"
#include "runtime/numeric/Conversions.h"
#include "runtime/numeric/DoubleFields.h"

namespace velta {
namespace {

struct Reading {
  std::uint64_t bits;
  int evalError;
  int scanPos;  // 1-based, as the scanner counts

  bool operator==(const Reading&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Reading& r) {
  return os << "{" << std::hex << r.bits << std::dec << ", evalError " << r.evalError << ", scanPos "
            << r.scanPos << "}";
}

Reading Read(std::string_view text) {
  Evaluator ev;
  EXPECT_TRUE(ev.SetEvalText(text));
  Evaluate(ev, nullptr, {});
  return {BitsOf(ev.value), ev.evalError, ev.ScanPos()};
}

// The text with each "#" replaced by the digit, once as it is and once as "0d".
// The scan must stop at the same place of the pattern in both: where the
// general text is one byte longer per digit before it.
void ExpectTwinsAgree(std::string_view pattern) {
  for (char digit = '0'; digit <= '9'; ++digit) {
    std::string fast;
    std::string general;
    std::vector<int> generalPosOf(1, 1);  // by the fast text's scan position
    for (const char c : pattern) {
      fast += c == '#' ? std::string(1, digit) : std::string(1, c);
      general += c == '#' ? std::string("0") + digit : std::string(1, c);
      generalPosOf.push_back(static_cast<int>(general.size()) + 1);
    }
    const Reading got = Read(fast);
    Reading want = Read(general);
    // Map the general text's position back to the pattern's.
    for (std::size_t i = 0; i < generalPosOf.size(); ++i) {
      if (generalPosOf[i] == want.scanPos) want.scanPos = static_cast<int>(i) + 1;
    }
    EXPECT_EQ(got, want) << "\"" << fast << "\" and \"" << general << "\"";
  }
}

// Where a term may stand: alone, before and after each operator, after a sign,
// inside a group and an argument, before a second term with no operator, and
// at the end of the text without its closing bracket.
constexpr std::string_view kPlaces[] = {
    "@",     "@+4",     "4-@",      "@*4",       "4/@",       "@^4",    "4^@",      "-@",
    "-@^4",  "(@)",     "(@)+4",    "4*(@-4)",   "(4+@)/4",   "NOT(@)", "SQR(@+4)", "FCT(4-@)",
    "@4",    "@(4",     "@)4",      "4+@)",      "(@",        "NOT(@",  "not(@)",   "-not(@*@)",
    "(@)^@", "4/(@-@)", "fct(@)^@", "4-(@+@+@)", "@/(4-4)+4",
};

std::string At(std::string_view place, std::string_view term) {
  std::string text;
  for (const char c : place) text += c == '@' ? std::string(term) : std::string(1, c);
  return text;
}

TEST(FastPath, SingleDigitsAgreeWithTheNumeralReader) {
  for (const std::string_view place : kPlaces) ExpectTwinsAgree(At(place, "#"));
}

TEST(FastPath, LoneDigitGroupsAndArgumentsAgreeWithTheDescent) {
  for (const std::string_view term : {"(#)", "(#(", "NOT(#)", "SQR(#(", "FCT-#)", "SQR(#"}) {
    for (const std::string_view place : kPlaces) ExpectTwinsAgree(At(place, term));
  }
}

// FCT(0) is unfit (5): the closing bracket then stays the current token, for
// the table's term as for the steps. NOT(d) near the end of the text, whose
// ")" is the sentinel, is no whole term and goes the general way.
TEST(FastPath, WholeDigitTermsAgreeWithTheStepsOneByOne) {
  for (const std::string_view term : {"NOT(#)", "SQR(#)", "FCT(#)", "not(#)", "sqr(#)", "fct(#)"}) {
    for (const std::string_view place : kPlaces) ExpectTwinsAgree(At(place, term));
  }
}

// NOT takes a value within the 32-bit range by its truncation; the general
// route is the whole-number test, then the conversion with its range check.
// Arguments at the edges of both, built by exact arithmetic.
TEST(FastPath, NotWithinTheRangeAgreesWithTheConversion) {
  for (const std::string_view argument :
       {"2147483647", "4294967295/2", "2147483648", "0-2147483648", "0-4294967297/2", "0-2147483649",
        "1/2", "0-1/2", "-(4-4)", "4^4^4^4", "0-4^4^4^4", "9007199254740993/2",
        "4*4*4*4*4*4*4*4*4*4*4*4*4*4*4*4/2", "1/4^4^4^4^4"}) {
    const Reading inner = Read(argument);
    ASSERT_EQ(inner.evalError, 0) << argument;
    const double v = DoubleOfBits(inner.bits);
    int evalError = 0;
    double expected = v;  // an unfit argument stays in the slot
    std::int32_t bits = 0;
    if (!IsWhole(v)) {
      evalError = fault::kIllegalFunctionCall;
    } else if (const FaultCode f = ToInteger32(v, bits)) {
      evalError = f;
    } else {
      expected = static_cast<double>(~bits);
    }
    const Reading got = Read("NOT(" + std::string(argument) + ")");
    EXPECT_EQ(got.bits, BitsOf(expected)) << argument;
    EXPECT_EQ(got.evalError, evalError) << argument;
  }
}

// Texts that look like a whole term and are not one: each is read the
// general way, as its reading shows.
TEST(FastPath, NearTermsAreNotTakenForTerms) {
  struct Case {
    std::string_view text;
    Reading reading;
  };
  const Case cases[] = {
      {"SQR(44)", {BitsOf(6.6332495807107996), 0, 8}},
      {"SQR(4", {BitsOf(2.0), 0, 6}},  // ")" is the sentinel here
      {"SQR(4)4", {BitsOf(2.0), 0, 8}},  // the 4 after it ends the text's expression
      {"SQX(4)", {BitsOf(0.0), 0, 5}},  // any other word is skipped
      {"SQRT(4)", {BitsOf(0.0), 0, 6}},
      {"NOT(A)", {BitsOf(-1.0), 0, 7}},
      {"FCT(0)+4", {BitsOf(0.0), 5, 7}},  // unfit: the ")" stays and ends the expression
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.text), c.reading) << "\"" << c.text << "\"";
}

}  // namespace
}  // namespace velta
