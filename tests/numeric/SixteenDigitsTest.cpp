// A double's first 16 decimal digits, the start of its text form: exact ties
// at the 16th digit go to the even digit, a carry can run through all of them,
// and the ends of the range come out right. The expected digits come from a
// correctly rounded conversion outside the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/numeric/Numeric.h"

namespace velta {
namespace {

struct DigitsCase {
  std::uint64_t bits;
  const char* digits;
  int exponent;
  const char* name;
};

TEST(SixteenDigitsTest, ExactExpansionsRounded) {
  const DigitsCase cases[] = {
      {0x3fd5555555555555ull, "3333333333333333", -1, "a third"},
      {0x3fe5555555555555ull, "6666666666666666", -1, "two thirds"},
      {0x3fb999999999999aull, "1000000000000000", -1, "a tenth"},
      {0x3fe0000000000000ull, "5000000000000000", -1, "a half"},
      {0x0000000000000001ull, "4940656458412465", -324, "the smallest subnormal"},
      {0x000fffffffffffffull, "2225073858507201", -308, "the largest subnormal"},
      {0x0010000000000000ull, "2225073858507201", -308, "the smallest normal"},
      {0x7fefffffffffffffull, "1797693134862316", 308, "DBL_MAX"},
      {0x433fffffffffffffull, "9007199254740991", 15, "2^53 - 1, a whole number of its own digits"},
      {0x4340000000000000ull, "9007199254740992", 15, "2^53, the first whole number past them"},
      {0x43e0000000000000ull, "9223372036854776", 18, "2^63"},
      {0x4480f0cf064dd592ull, "1000000000000000", 22, "10^22, exact"},
      {0x44b52d02c7e14af6ull, "9999999999999999", 22, "the double of 10^23, just below it"},
      {0x42dc12218377de50ull, "1234567890123452", 14, "a tie at the 17th digit, to the even 2 below"},
      {0x42dc12218377de70ull, "1234567890123458", 14, "a tie at the 17th digit, to the even 8 above"},
      {0x43118b54f22aeafaull, "1234567890123454", 15, "a tie of a half, to the even 4 below"},
      {0x43118b54f22aeafeull, "1234567890123456", 15, "a tie of a half, to the even 6 above"},
      {0x3e7ad7f29abcaf48ull, "1000000000000000", -7, "just below 10^-7: a carry through every digit"},
      {0x44ea784379d99db4ull, "1000000000000000", 24, "just below 10^24: a carry through every digit"},
  };
  for (const DigitsCase& c : cases) {
    const SixteenDigits expansion = ExpandToSixteenDigits(DoubleOfBits(c.bits));
    EXPECT_EQ(std::string(expansion.digits, 16), c.digits) << c.name;
    EXPECT_EQ(expansion.exponent, c.exponent) << c.name;
  }
}

}  // namespace
}  // namespace velta
