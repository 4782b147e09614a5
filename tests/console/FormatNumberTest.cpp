#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "runtime/console/ConsoleOut.h"

namespace velta {
namespace {

// The value is a double for every kind, so a Single row holds the number before it is narrowed,
// and rounding to single precision is part of what the row checks.
struct FormatCase {
  double value;
  NumberKind kind;
  const char* text;
};

const char* KindName(NumberKind kind) {
  switch (kind) {
    case NumberKind::Integer16:
      return "Integer16";
    case NumberKind::Single:
      return "Single";
    case NumberKind::Double:
      return "Double";
  }
  return "?";
}

void ExpectForms(const FormatCase* begin, const FormatCase* end) {
  for (const FormatCase* c = begin; c != end; ++c) {
    // std::to_string prints six decimals, so 1e-16 shows as 0.000000 in the trace; for tiny values
    // the expected text is what identifies the row.
    SCOPED_TRACE(std::string(KindName(c->kind)) + " " + std::to_string(c->value));
    EXPECT_EQ(FormatNumber(c->value, c->kind).View(), c->text);
  }
}

constexpr auto I = NumberKind::Integer16;
constexpr auto S = NumberKind::Single;
constexpr auto D = NumberKind::Double;

TEST(FormatNumberTest, TextForms) {
  const FormatCase cases[] = {
      {17, I, " 17"},
      {-8, I, "-8"},
      {0, I, " 0"},
      {-32768, I, "-32768"},
      {32767, I, " 32767"},
      {8192, S, " 8192"},
      {0.5, S, " .5"},
      {12.5, S, " 12.5"},
      {1.0 / 3.0, S, " .3333333"},
      {2.0 / 3.0, S, " .6666667"},
      {1e7, S, " 1E+07"},
      {0.0000001, S, " .0000001"},
      {0.00000001, S, " 1E-08"},
      {32000, D, " 32000"},
      {1.0 / 3.0, D, " .333333333333333"},
      {1e15, D, " 1D+15"},
      {1e100, D, " 1D+100"},
      {-0.25, D, "-.25"},
  };
  ExpectForms(std::begin(cases), std::end(cases));
}

TEST(FormatNumberTest, RoundingAndNotation) {
  const FormatCase cases[] = {
      // A Single is widened first: 1.3f is 1.2999999523..., which rounds back to 1.3.
      {1.3, S, " 1.3"},
      {1.3, D, " 1.3"},
      {999999999999999.9, D, " 1D+15"},  // the carry runs through every digit
      {123456789012345678.0, D, " 1.23456789012346D+17"},
      {1e14, D, " 100000000000000"},
      {1e16, D, " 1D+16"},
      {1e-15, D, " .000000000000001"},
      {1e-16, D, " 1D-16"},
      {1.5e-10, D, " .00000000015"},
      {1.5e-100, D, " 1.5D-100"},
      {0x1p-1074, D, " 4.94065645841247D-324"},
      {DBL_MAX, D, " 1.79769313486232D+308"},
      {12345678, S, " 1.234568E+07"},
      {-1e-50, S, " 0"},  // too small for a single: its sign goes with it
      {16777217, S, " 1.677722E+07"},  // 2^24 + 1 is not a single
      {1234567, S, " 1234567"},
      // Values just below a power of ten.
      {9999999, S, " 9999999"},
      {99999992, S, " 9.999999E+07"},
      {999999.9375, S, " 999999.9"},
      {0.99999994039535522, S, " .9999999"},
      {std::nextafter(1.0, 0.0), D, " 1"},
      {999999999999999, D, " 999999999999999"},
      {9999999999999998, D, " 1D+16"},
      // An exact tie at the 16th digit goes to the even digit first, and the 15
      // digits are rounded from there: down from the 4, up from the 6.
      {1234567890123454.5, D, " 1.23456789012345D+15"},
      {1234567890123455.5, D, " 1.23456789012346D+15"},
  };
  ExpectForms(std::begin(cases), std::end(cases));
}

TEST(FormatNumberTest, SignPosition) {
  const FormatCase cases[] = {
      {-17, I, "-17"},
      {-8192, S, "-8192"},
      {-1.0 / 3.0, S, "-.3333333"},
      {-1.0 / 3.0, D, "-.333333333333333"},
      {-1e15, D, "-1D+15"},
      {-1e-8, S, "-1E-08"},
      {-0.0, D, " 0"},  // a negative zero gets the blank
      {-0.0, S, " 0"},
      {0.0, S, " 0"},
      {0.0, D, " 0"},
  };
  ExpectForms(std::begin(cases), std::end(cases));
}

// Whole numbers the program prints (targets, counts up to 17 x 32000) come out
// as plain digits in every kind.
TEST(FormatNumberTest, WholeNumbersArePlainDigits) {
  // ASSERT rather than EXPECT ends the test at the first wrong number, instead of reporting
  // thousands of similar failures.
  for (int v = 1; v <= 8192; ++v) {
    std::string expected = std::to_string(v);
    expected.insert(0, 1, ' ');
    ASSERT_EQ(FormatNumber(v, I).View(), expected);
    ASSERT_EQ(FormatNumber(v, S).View(), expected);
    ASSERT_EQ(FormatNumber(v, D).View(), expected);
  }
  // 17 x 32000 is 544000, beyond 16 bits, so these two are checked as Double only.
  EXPECT_EQ(FormatNumber(17.0 * 32000.0, D).View(), " 544000");
  EXPECT_EQ(FormatNumber(543999, D).View(), " 543999");
}

}  // namespace
}  // namespace velta
