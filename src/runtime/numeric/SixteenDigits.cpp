// A double m * 2^e to 16 digits: with x the power of ten of its first digit,
// the whole number floor(2 * m * 2^e * 10^(15-x)) holds the 16 digits and one
// bit more, the bit that says whether the rest reaches half of the last digit,
// and the scaling says whether anything lies below that bit.
#include "runtime/numeric/SixteenDigits.h"

#include <cstdint>

#include "runtime/numeric/DecimalScaling.h"
#include "runtime/numeric/DoubleFields.h"
#include "runtime/numeric/Limbs.h"
#include "runtime/numeric/Wide128.h"

namespace velta {

namespace {

// Enough for m * 5^339 (the smallest subnormal) and for m * 2^972 (the largest
// doubles), the widest numbers on the way.
constexpr int kLimbs = 18;

constexpr std::uint64_t kSixteenDigits = 10000000000000000ULL;  // 10^16

// floor(2 * m * 2^e * 10^p), below 2^64 for the p it is asked for, and whether
// it is exact.
std::uint64_t TwiceScaled(const DoubleParts& parts, int p, bool& exact) {
  Limbs<kLimbs> n{{parts.significand}};
  const int binary = parts.exponent + p + 1;
  exact = true;
  if (p >= 0) MultiplyByPowerOfFive(n, p);
  if (binary >= 0) {
    n = ShiftLeftTo<kLimbs>(n, binary);
  } else {
    exact = LowBitsZero(n, -binary);
    n = ShiftRightTo<kLimbs>(n, -binary);
  }
  if (p < 0) exact = DivideByPowerOfFive(n, -p) && exact;
  return n.w[0];
}

// floor(a / b) for b > 0.
int FloorDivide(int a, int b) { return a / b - (a % b != 0 && a < 0 ? 1 : 0); }

}  // namespace

SixteenDigits ExpandToSixteenDigits(double magnitude) {
  SixteenDigits out{};
  if (magnitude < 0x1p53 && static_cast<double>(static_cast<std::uint64_t>(magnitude)) == magnitude) {
    // A whole number below 2^53 has at most 16 digits, its own.
    char reversed[16];
    int count = 0;
    for (auto whole = static_cast<std::uint64_t>(magnitude); whole != 0; whole /= 10) {
      reversed[count++] = static_cast<char>('0' + whole % 10);
    }
    for (int i = 0; i < 16; ++i) out.digits[i] = i < count ? reversed[count - 1 - i] : '0';
    out.exponent = count - 1;
    return out;
  }
  const DoubleParts parts = PartsOf(BitsOf(magnitude));
  // The value lies within [2^(top-1), 2^top); (top - 1) * log10 2, cut down, is
  // x or x - 1, and the scaled value says which. (30103 / 100000 gives the
  // same whole part as log10 2 itself for every top of a double.)
  const int top = parts.exponent + 64 - LeadingZeros64(parts.significand);
  int x = FloorDivide((top - 1) * 30103, 100000);
  bool exact = true;
  std::uint64_t twice = TwiceScaled(parts, 15 - x, exact);
  if (twice >= 2 * kSixteenDigits) {
    ++x;
    twice = TwiceScaled(parts, 15 - x, exact);
  }
  std::uint64_t digits = twice >> 1;
  const bool half = (twice & 1) != 0;
  if (half && (!exact || (digits & 1) != 0)) ++digits;
  if (digits == kSixteenDigits) {
    digits /= 10;
    ++x;
  }
  out.exponent = x;
  for (int i = 15; i >= 0; --i) {
    out.digits[i] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  return out;
}

}  // namespace velta
