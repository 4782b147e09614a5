#include "runtime/numeric/Extended.h"

#include <bit>

namespace velta {

namespace {

// Drops the lowest `shift` bits (1 to 63) of x, rounding to nearest with ties
// to even; `sticky` says that something non-zero lies below x itself.
std::uint64_t RoundOff(std::uint64_t x, int shift, bool sticky) {
  const std::uint64_t kept = x >> shift;
  const std::uint64_t rest = x & ((1ULL << shift) - 1);
  const std::uint64_t half = 1ULL << (shift - 1);
  const bool up = rest > half || (rest == half && (sticky || (kept & 1) != 0));
  return kept + (up ? 1 : 0);
}

}  // namespace

Extended ToExtended(double d) {
  const auto bits = std::bit_cast<std::uint64_t>(d);
  Extended x;
  x.negative = (bits & kDoubleSign) != 0;
  const int biased = BiasedExponentOf(bits);
  std::uint64_t fraction = bits & kDoubleFraction;
  if (biased == 0 && fraction == 0) return x;
  int exponent = -1074;
  if (biased != 0) {
    fraction |= kDoubleLeadingBit;
    exponent = biased - 1075;
  }
  const int shift = LeadingZeros64(fraction);
  x.significand = fraction << shift;
  x.exponent = exponent - shift;
  return x;
}

Extended RoundToExtended(bool negative, Wide significand, int exponent, bool sticky) {
  Extended x;
  x.negative = negative;
  if (significand == 0) return x;  // sticky alone never arises: see the contract
  const int bits = 128 - LeadingZeros128(significand);
  if (bits <= 64) {
    const auto narrow = static_cast<std::uint64_t>(significand);
    const int shift = 64 - bits;
    x.significand = narrow << shift;
    x.exponent = exponent - shift;
    return x;
  }
  const int drop = bits - 64;
  const Wide rest = significand & ((static_cast<Wide>(1) << drop) - 1);
  const Wide half = static_cast<Wide>(1) << (drop - 1);
  std::uint64_t kept = static_cast<std::uint64_t>(significand >> drop);
  const bool up = rest > half || (rest == half && (sticky || (kept & 1) != 0));
  int resultExponent = exponent + drop;
  if (up) {
    kept += 1;
    if (kept == 0) {  // carried out of the top: 2^64
      kept = 1ULL << 63;
      resultExponent += 1;
    }
  }
  x.significand = kept;
  x.exponent = resultExponent;
  return x;
}

Extended RoundedSum(double a, double b) {
  Extended x = ToExtended(a);
  Extended y = ToExtended(b);
  if (y.significand == 0) {
    if (x.significand == 0) x.negative = x.negative && y.negative;
    return x;
  }
  if (x.significand == 0) return y;
  // x is the larger in magnitude; both significands have their leading bit set.
  if (x.exponent < y.exponent || (x.exponent == y.exponent && x.significand < y.significand)) {
    const Extended larger = y;
    y = x;
    x = larger;
  }
  // x's significand sits at bits 126 to 63 of a 128-bit window: a carry still
  // fits, and y keeps 63 bits below x's lowest. What falls out of the window
  // lies below its lowest bit and only counts as sticky.
  const int windowExponent = x.exponent - 63;
  const Wide wx = static_cast<Wide>(x.significand) << 63;
  const Wide yAtTop = static_cast<Wide>(y.significand) << 63;
  const int gap = x.exponent - y.exponent;
  Wide wy = 0;
  bool lost = true;
  if (gap < 127) {
    wy = yAtTop >> gap;
    lost = (wy << gap) != yAtTop;
  }
  if (x.negative == y.negative) return RoundToExtended(x.negative, wx + wy, windowExponent, lost);
  // A lost part lies strictly between 0 and one unit of the window: one unit
  // less, with the sticky bit, is the same value for the rounding.
  const Wide difference = wx - wy - (lost ? 1 : 0);
  if (difference == 0 && !lost) return Extended{};  // x - x is +0
  return RoundToExtended(x.negative, difference, windowExponent, lost);
}

Extended RoundedProduct(double a, double b) {
  const Extended x = ToExtended(a);
  const Extended y = ToExtended(b);
  const bool negative = x.negative != y.negative;
  if (x.significand == 0 || y.significand == 0) return Extended{0, 0, negative};
  return RoundToExtended(negative, MultiplyFull(x.significand, y.significand), x.exponent + y.exponent,
                         false);
}

Extended RoundedQuotient(double a, double b) {
  const Extended x = ToExtended(a);
  const Extended y = ToExtended(b);
  const bool negative = x.negative != y.negative;
  if (x.significand == 0) return Extended{0, 0, negative};
  // A double's significand has at most 53 bits: the 11 low bits of the widened
  // one are zero. 53 bits shifted up by 75 over 53 bits leave at least 74
  // quotient bits, and the remainder is the sticky bit.
  const std::uint64_t dividend = x.significand >> 11;
  const std::uint64_t divisor = y.significand >> 11;
  std::uint64_t remainder = 0;
  const Wide quotient = DivideWide(static_cast<Wide>(dividend) << 75, divisor, remainder);
  return RoundToExtended(negative, quotient, x.exponent - y.exponent - 75, remainder != 0);
}

Extended RoundedSquareRoot(double v) {
  const Extended x = ToExtended(v);
  if (x.significand == 0) return x;  // the root of -0 is -0
  // v = m * 2^e with m of 53 bits; m shifted to 127 or 128 bits, so that the
  // exponent left over is even, has a root of 64 bits.
  const std::uint64_t m = x.significand >> 11;
  const int e = x.exponent + 11;
  const int shift = 74 + ((e - 74) & 1);
  Wide remainder = 0;
  const std::uint64_t root = IntegerSquareRoot(static_cast<Wide>(m) << shift, remainder);
  // The root is root + f with 0 <= f < 1, and f is never exactly 1/2; f >= 1/2
  // exactly when the remainder exceeds root. Twice the root, floored, gives the
  // 65 bits the rounding needs, and a non-zero remainder the sticky bit.
  const Wide twice = (static_cast<Wide>(root) << 1) | (remainder > root ? 1 : 0);
  return RoundToExtended(false, twice, (e - shift) / 2 - 1, remainder != 0);
}

FaultCode StoreDouble(const Extended& x, double& out) {
  const std::uint64_t sign = x.negative ? kDoubleSign : 0;
  if (x.significand == 0) {
    out = std::bit_cast<double>(sign);
    return fault::kNone;
  }
  // The value is significand * 2^exponent with bit 63 set: its leading bit
  // stands for 2^(exponent + 63).
  const int top = x.exponent + 63;
  if (top > 1023) return fault::kOverflow;
  if (top >= -1022) {
    std::uint64_t m = RoundOff(x.significand, 11, false);  // 53 bits, or 2^53 after a carry
    int biased = top + 1023;
    if (m == (1ULL << 53)) {
      m >>= 1;
      biased += 1;
      if (biased > 2046) return fault::kOverflow;
    }
    out =
        std::bit_cast<double>(sign | (static_cast<std::uint64_t>(biased) << 52) | (m & kDoubleFraction));
    return fault::kNone;
  }
  // Subnormal: the lowest bit a double keeps stands for 2^-1074.
  const int drop = -1074 - x.exponent;  // more than 11 here
  std::uint64_t m = 0;
  if (drop < 64) {
    m = RoundOff(x.significand, drop, false);
  } else if (drop == 64) {
    // Only the rounding bit is left: above half rounds up, exactly half to the even 0.
    m = x.significand > (1ULL << 63) ? 1 : 0;
  }
  // A carry into 2^52 makes the smallest normal, whose bits follow on directly.
  out = std::bit_cast<double>(sign | m);
  return fault::kNone;
}

}  // namespace velta
