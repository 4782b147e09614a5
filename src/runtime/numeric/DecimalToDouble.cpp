// Decimal numerals to double: the short ones (up to 19 digits, a power of ten
// up to 10^19 either way, every numeral a person types) in 128 bits, the others
// as whole numbers of many limbs. Both are exact up to one rounding to double.
#include "runtime/numeric/DecimalToDouble.h"

#include <cstdint>

#include "runtime/numeric/DecimalScaling.h"
#include "runtime/numeric/Extended.h"
#include "runtime/numeric/Limbs.h"
#include "runtime/numeric/Wide128.h"

namespace velta {

namespace {

constexpr int kShortDigits = 19;  // 10^19 < 2^64

// Whole numbers large enough for every numeral that reaches the long path: its
// digits (one more for the dropped ones) read as one number, or scaled up
// before a division by up to 5^1104 (below).
constexpr int kLongLimbs = 42;
constexpr int kLongestWhole = DecimalNumeral::kKeptDigits + 1;
constexpr int kLargestFractionPower = kLongestWhole + 323;
constexpr int kQuotientBits = 66;
static_assert(64 * kLongLimbs >= kLongestWhole * 3322 / 1000 + 1, "the digits fit");
static_assert(64 * kLongLimbs >= FiveBits(kLargestFractionPower) + kQuotientBits, "the dividend fits");

// w * 2^exponent, plus something below its lowest bit when `sticky`, rounded once.
FaultCode RoundWideToDouble(bool negative, Wide w, int exponent, bool sticky, double& value) {
  const int bits = 128 - LeadingZeros128(w);
  if (bits <= 64) {
    const int shift = 64 - bits;
    return RoundToDouble(negative, LowHalf(w) << shift, exponent - shift, sticky, value);
  }
  const int drop = bits - 64;
  const bool below = (w & ((static_cast<Wide>(1) << drop) - 1)) != 0;
  return RoundToDouble(negative, LowHalf(w >> drop), exponent + drop, sticky || below, value);
}

// The first `count` digits (at most 19) as a whole number.
std::uint64_t WholeOfDigits(const char* digits, int count) {
  std::uint64_t whole = 0;
  for (int i = 0; i < count; ++i) whole = whole * 10 + static_cast<std::uint64_t>(digits[i] - '0');
  return whole;
}

// d * 10^e for a whole d below 2^64 and |e| <= 19: the product takes at most
// 127 bits; the quotient d * 2^(64+s) / 10^-e, with d * 2^s normalised, is at
// least 2^63, and its remainder says whether anything lies below it.
FaultCode ShortDecimalToDouble(bool negative, std::uint64_t d, int e, double& value) {
  if (e >= 0) return RoundWideToDouble(negative, MultiplyFull(d, kPowersOfTen[e]), 0, false, value);
  const int shift = LeadingZeros64(d);
  std::uint64_t remainder = 0;
  const Wide quotient = DivideWide(MakeWide(d << shift, 0), kPowersOfTen[-e], remainder);
  return RoundWideToDouble(negative, quotient, -64 - shift, remainder != 0, value);
}

// Any numeral, exactly: its digits D as a whole number and the value D * 10^e.
// For e >= 0 the product D * 5^e is formed; for e < 0, D * 2^s / 5^-e with s
// large enough that the quotient keeps 66 bits, and whether the division was
// exact. A dropped non-zero digit counts as one more digit 1: every digit past
// the 780 kept ones lies below the rounding point of any double, so it matters
// only as something non-zero there.
FaultCode LongDecimalToDouble(const DecimalNumeral& numeral, double& value) {
  // The value lies within [10^(p-1), 10^p) for p = pointExponent.
  const std::int64_t p = numeral.pointExponent;
  if (p > 309) return fault::kOverflow;  // at least 10^309
  if (p < -323) {
    // Below 10^-324, less than half the smallest subnormal.
    value = numeral.negative ? -0.0 : 0.0;
    return fault::kNone;
  }
  Limbs<kLongLimbs> whole;
  int count = 0;
  while (count < numeral.digitCount) {
    const int chunk =
        numeral.digitCount - count < kShortDigits ? numeral.digitCount - count : kShortDigits;
    MultiplyAddSmall(whole, kPowersOfTen[chunk], WholeOfDigits(numeral.digits + count, chunk));
    count += chunk;
  }
  if (numeral.dropped) {
    MultiplyAddSmall(whole, 10, 1);
    ++count;
  }
  const int e = static_cast<int>(p) - count;  // within [-1104, 309]
  int binaryExponent = e;
  bool exact = true;
  if (e >= 0) {
    MultiplyByPowerOfFive(whole, e);  // below 10^309
  } else {
    const int scale = FiveBits(-e) + kQuotientBits - BitLength(whole);
    if (scale > 0) {
      whole = ShiftLeftTo<kLongLimbs>(whole, scale);
      binaryExponent -= scale;
    }
    exact = DivideByPowerOfFive(whole, -e);
  }
  std::uint64_t significand = 0;
  int shift = 0;
  bool sticky = false;
  LeadingBits(whole, significand, shift, sticky);
  return RoundToDouble(numeral.negative, significand, binaryExponent + shift, sticky || !exact, value);
}

}  // namespace

// The long path alone, for the tests that compare it with the short one;
// declared on their side, as the program takes it only where the short one
// cannot go.
FaultCode DecimalToDoubleByLongPath(const DecimalNumeral& numeral, double& value);
FaultCode DecimalToDoubleByLongPath(const DecimalNumeral& numeral, double& value) {
  if (numeral.digitCount == 0) {
    value = 0.0;
    return fault::kNone;
  }
  return LongDecimalToDouble(numeral, value);
}

FaultCode DecimalToDouble(const DecimalNumeral& numeral, double& value) {
  if (numeral.digitCount == 0) {
    value = 0.0;
    return fault::kNone;
  }
  const std::int64_t e = numeral.pointExponent - numeral.digitCount;
  if (numeral.digitCount <= kShortDigits && !numeral.dropped && e >= -kShortDigits &&
      e <= kShortDigits) {
    return ShortDecimalToDouble(numeral.negative, WholeOfDigits(numeral.digits, numeral.digitCount),
                                static_cast<int>(e), value);
  }
  return LongDecimalToDouble(numeral, value);
}

}  // namespace velta
