// The closer look that an odd hardware result of +, -, * and / needs, and the
// exact sum, product and quotient rounded to the extended format.
#include "runtime/numeric/Arithmetic.h"

#include <cstdint>

#include "runtime/numeric/DoubleFields.h"
#include "runtime/numeric/Extended.h"
#include "runtime/numeric/Wide128.h"

namespace velta {

namespace {

// The exact result x lies between the odd double s and a neighbour, within
// half an ulp of s; the extended step lands on the midpoint m between them when
// x lies within half an extended ulp of m, which is 2^-12 of s's ulp (a tie
// there goes to m, whose last extended bit is 0). m then goes to the even
// neighbour. `awayFromZero` says on which side of s the neighbour lies.
FaultCode TakeNeighbour(std::uint64_t bits, bool awayFromZero, double& out) {
  const std::uint64_t neighbour = awayFromZero ? bits + 1 : bits - 1;
  if ((neighbour & kDoubleExponentField) == kDoubleExponentField) return fault::kOverflow;
  out = DoubleOfBits(neighbour);
  return fault::kNone;
}

FaultCode TakeAsItStands(double s, double& out) {
  out = s;
  return fault::kNone;
}

}  // namespace

// a + b = s + e exactly (the error-free sum), with |e| below half an ulp of s.
FaultCode SettleOddSum(double a, double b, double s, double& out) {
  const double bPart = s - a;
  const double e = (a - (s - bPart)) + (b - bPart);
  if (e == 0) return TakeAsItStands(s, out);
  const std::uint64_t sBits = BitsOf(s);
  const std::uint64_t eBits = BitsOf(e);
  const std::uint64_t sExponent = sBits & kDoubleExponentField;
  // Below 2^-968 half an ulp of s would be a denormal; an error that is no
  // finite double leaves it to the integer route too. Both are rare.
  if (sExponent < (55ULL << 52) || (eBits & kDoubleExponentField) == kDoubleExponentField) {
    return StoreDouble(RoundedSum(a, b), out);
  }
  // |e| >= (1 - 2^-11) half-ulps of s: that bound is the double whose pattern
  // lies 2^42 below the half-ulp's, a power of two 2^53 below s's binade.
  const std::uint64_t bound = sExponent - (53ULL << 52) - (1ULL << 42);
  if ((eBits & ~kDoubleSign) < bound) return TakeAsItStands(s, out);
  return TakeNeighbour(sBits, ((sBits ^ eBits) & kDoubleSign) == 0, out);
}

// The 106-bit product of the significands, in units of s's ulp, has its
// fraction in its low 52 or 53 bits.
FaultCode SettleOddProduct(double a, double b, double s, double& out) {
  const std::uint64_t aBits = BitsOf(a);
  const std::uint64_t bBits = BitsOf(b);
  const std::uint64_t sBits = BitsOf(s);
  if (BiasedExponentOf(aBits) == 0 || BiasedExponentOf(bBits) == 0 || BiasedExponentOf(sBits) == 0) {
    return StoreDouble(RoundedProduct(a, b), out);  // a denormal operand or result
  }
  const Wide product = MultiplyFull(NormalSignificandOf(aBits), NormalSignificandOf(bBits));
  const int fractionBits = (HighHalf(product) >> 41) != 0 ? 53 : 52;  // from 2^105 up: 53
  const std::uint64_t fraction = LowHalf(product) & ((1ULL << fractionBits) - 1);
  const std::uint64_t half = 1ULL << (fractionBits - 1);
  const std::uint64_t distance = fraction > half ? fraction - half : half - fraction;
  if (distance > (1ULL << (fractionBits - 12))) return TakeAsItStands(s, out);
  // s was rounded up from above the midpoint, or down from below it.
  return TakeNeighbour(sBits, fraction < half, out);
}

// q = s's significand, with a / b = (ma / mb) * 2^k: the remainder
// ma * 2^sh - q * mb, divided by mb, is the distance of the exact quotient from
// s in ulps of s. It is below mb / 2 in magnitude, so it is exact in 64 bits
// however much of the products above them is dropped.
FaultCode SettleOddQuotient(double a, double b, double s, double& out) {
  const std::uint64_t aBits = BitsOf(a);
  const std::uint64_t bBits = BitsOf(b);
  const std::uint64_t sBits = BitsOf(s);
  if (BiasedExponentOf(aBits) == 0 || BiasedExponentOf(bBits) == 0 || BiasedExponentOf(sBits) == 0) {
    return StoreDouble(RoundedQuotient(a, b), out);  // a denormal operand or result
  }
  const std::uint64_t ma = NormalSignificandOf(aBits);
  const std::uint64_t mb = NormalSignificandOf(bBits);
  // An odd s is no power of two, so its binade follows from ma < mb alone.
  const int shift = ma < mb ? 53 : 52;
  const auto remainder = static_cast<std::int64_t>((ma << shift) - NormalSignificandOf(sBits) * mb);
  if (remainder == 0) return TakeAsItStands(s, out);
  const std::uint64_t magnitude =
      remainder < 0 ? static_cast<std::uint64_t>(-remainder) : static_cast<std::uint64_t>(remainder);
  // |remainder| / mb >= 1/2 - 2^-12
  if ((magnitude << 12) < ((1ULL << 11) - 1) * mb) return TakeAsItStands(s, out);
  return TakeNeighbour(sBits, remainder > 0, out);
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

}  // namespace velta
