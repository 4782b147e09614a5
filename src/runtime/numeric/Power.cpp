// The power x ^ y: the exact value rounded once to the extended format, by
// integer arithmetic alone, so that every machine gives the same bits. This
// file holds the entry point, the classification of its inputs and the exact
// routes; GeneralPower.cpp holds the general method.
//
// Results that are exactly representable, or exactly halfway between two
// extended numbers, come from exact routes: whole exponents by an integer
// power, exponents m / 2^k by an integer root first, powers of two as they are.
// No approximation could settle such a tie. Whole powers too long for 128
// bits, and reciprocals longer than 64, are never exact nor halfway: they come
// from 128-bit products truncated downwards, with a proven error bound, and
// only where that bound reaches a rounding boundary from the general method.
// Every other result is 2^(y * log2 b) by the general method.
#include "runtime/numeric/Power.h"

#include <cmath>
#include <cstdint>

#include "runtime/numeric/Arithmetic.h"
#include "runtime/numeric/Conversions.h"
#include "runtime/numeric/DoubleFields.h"
#include "runtime/numeric/Extended.h"
#include "runtime/numeric/GeneralPower.h"
#include "runtime/numeric/Wide128.h"

namespace velta {

namespace {

int BitLength64(std::uint64_t v) { return v == 0 ? 0 : 64 - LeadingZeros64(v); }

// A result whose leading bit stands past 2^16000 or below 2^-16000 is left to
// the general method, where the thresholds on t decide.
bool IsNearRangeEnd(int topBit) { return topBit > 16000 || topBit < -16000; }

// m^n by squaring, for an m^n that the caller knows to fit in T.
template <typename T>
T RaisedTo(std::uint64_t m, int n) {
  T p = 1;
  T square = m;
  for (int rest = n; rest != 0; rest >>= 1) {
    if ((rest & 1) != 0) p *= square;
    if (rest > 1) square *= square;
  }
  return p;
}

// A positive value s * 2^exponent with 2^127 <= s < 2^128, kept at or below
// the value it stands for.
struct TruncatedValue {
  Wide s;
  int exponent;
};

// The product's top 128 bits: less than one unit of them is dropped, so the
// product loses a relative 2^-127 at most and never rises above the exact one.
TruncatedValue MultiplyTruncated(const TruncatedValue& a, const TruncatedValue& b) {
  const Wide p00 = MultiplyFull(LowHalf(a.s), LowHalf(b.s));
  const Wide p01 = MultiplyFull(LowHalf(a.s), HighHalf(b.s));
  const Wide p10 = MultiplyFull(HighHalf(a.s), LowHalf(b.s));
  const Wide p11 = MultiplyFull(HighHalf(a.s), HighHalf(b.s));
  const Wide middle = static_cast<Wide>(HighHalf(p00)) + LowHalf(p01) + LowHalf(p10);
  Wide high = p11 + HighHalf(p01) + HighHalf(p10) + HighHalf(middle);
  int exponent = a.exponent + b.exponent + 128;
  if (HighHalf(high) >> 63 == 0) {
    high = (high << 1) | (LowHalf(middle) >> 63);
    exponent -= 1;
  }
  return {high, exponent};
}

// A whole power whose exact value takes more than 128 bits (or whose reciprocal
// is wanted of more than 64 bits), from 128-bit products truncated downwards:
// the fast level for these, with the general method as the precise one.
//
// The base m (exact) or 1/m (truncated once) is raised by squaring and
// multiplying, at most 12 truncated products for n <= 127. Each truncation
// scales the intermediate by a factor within (1 - 2^-127, 1], and that factor
// enters the result to a power at most n, as the intermediate stands for m^d
// (or m^-d) and goes into m^n n/d times. So the computed s lies within a
// relative (1 - 2^-127)^(13 * 127) > 1 - 2^-116 below the exact value and
// never above it: the exact value lies in [s, s + 2^13). Past the midpoint
// it rounds up, whatever the slack.
//
// That settles the rounding to 64 bits unless a midpoint of the extended format
// lies in that interval. A midpoint of two doubles is itself an extended number,
// not a boundary of the first rounding, so once the extended value is right the
// double follows. The exact value is never a midpoint: m^n is odd and longer than
// 65 bits, and 1/m^n has no finite binary expansion.
bool TruncatedWholePower(std::uint64_t m, int e, int n, bool reciprocal, Extended& result) {
  const int length = BitLength64(m);
  TruncatedValue base{static_cast<Wide>(m) << (128 - length), e - (128 - length)};
  if (reciprocal) {
    // 2^(127 + length) / m lies within (2^127, 2^128), as 2^(length-1) < m < 2^length.
    // Two digits of 64 bits, 2^(length-1) * 2^128 / m, each below 2^64.
    std::uint64_t rest = 0;
    const std::uint64_t high = LowHalf(DivideWide(MakeWide(1ULL << (length - 1), 0), m, rest));
    const std::uint64_t low = LowHalf(DivideWide(MakeWide(rest, 0), m, rest));
    base = {MakeWide(high, low), -(127 + length) - e};
  }
  TruncatedValue power = base;
  int rest = n;
  while ((rest & 1) == 0) {
    base = MultiplyTruncated(base, base);
    power = base;
    rest >>= 1;
  }
  for (rest >>= 1; rest != 0; rest >>= 1) {
    base = MultiplyTruncated(base, base);
    if ((rest & 1) != 0) power = MultiplyTruncated(power, base);
  }
  const int topBit = 127 + power.exponent;
  if (IsNearRangeEnd(topBit)) return false;
  constexpr std::uint64_t kSlack = 1ULL << 13;
  constexpr std::uint64_t kHalf = 1ULL << 63;
  const std::uint64_t low = LowHalf(power.s);
  const bool below = low < kHalf - kSlack;
  const bool above = low > kHalf;
  if (!below && !above) return false;
  // The top 64 bits, one more that says which side of the midpoint the value
  // lies on, and a non-zero rest: rounded once.
  const Wide kept = (static_cast<Wide>(HighHalf(power.s)) << 1) | (above ? 1 : 0);
  result = RoundToExtended(false, kept, power.exponent + 63, true);
  return true;
}

// (m * 2^e)^(+-n) rounded once, for an m^n = p of up to 64 bits: p itself is
// exact, and its reciprocal 2^(s-128) * 2^128 / (p * 2^s), with p * 2^s in
// (2^63, 2^64), takes a quotient in (2^64, 2^65 - 4): 65 bits, of which the
// lowest decides the rounding, with a remainder that is never 0 for an odd p
// above 1. Results near the extended range's ends, where the thresholds on t
// decide, are left to the general method (false).
[[gnu::always_inline]] inline bool ShortWholePower(std::uint64_t p, int e, int n, bool reciprocal,
                                                   Extended& result) {
  const int leading = LeadingZeros64(p);
  const int exponent = e * n;
  const int topBit = 63 - leading + exponent;
  if (IsNearRangeEnd(topBit)) return false;
  const std::uint64_t normalized = p << leading;
  if (!reciprocal) {
    result = Extended{normalized, exponent - leading, false};
    return true;
  }
  // 2^128 / normalized = 2^64 + (2^64 - normalized) * 2^64 / normalized.
  std::uint64_t remainder = 0;
  const std::uint64_t fraction = LowHalf(DivideWide(MakeWide(0 - normalized, 0), normalized, remainder));
  result = Extended{(1ULL << 63) + (fraction >> 1) + (fraction & 1), leading - exponent - 127, false};
  return true;
}

// WholePower where m^n may pass 64 bits. With m of L bits, m^n lies within
// (2^(n(L-1)), 2^(nL)]: up to nL = 128 it is formed exactly in 128 bits and
// rounded once, or taken as a short power where it proves to fit in 64 bits;
// past nL = 128, n(L-1) >= 65 for every n <= 127, so m^n has at least 66 bits
// and the truncated products settle it, as they do every reciprocal of more
// than 64 bits. Kept apart, so that the short powers that the search meets
// most pay for none of this.
[[gnu::noinline]] bool LongWholePower(std::uint64_t m, int e, int n, bool reciprocal, Extended& result) {
  if ((64 - LeadingZeros64(m)) * n > 128) return TruncatedWholePower(m, e, n, reciprocal, result);
  const Wide p = RaisedTo<Wide>(m, n);
  if (HighHalf(p) == 0) return ShortWholePower(LowHalf(p), e, n, reciprocal, result);
  if (reciprocal) return TruncatedWholePower(m, e, n, reciprocal, result);
  const int topBit = 127 - LeadingZeros128(p) + e * n;
  if (IsNearRangeEnd(topBit)) return false;
  result = RoundToExtended(false, p, e * n, false);
  return true;
}

// (m * 2^e)^(+-n) for m odd and above 1, rounded once, or false as above.
[[gnu::always_inline]] inline bool WholePower(std::uint64_t m, int e, int n, bool reciprocal,
                                              Extended& result) {
  if ((64 - LeadingZeros64(m)) * n > 64) return LongWholePower(m, e, n, reciprocal, result);
  return ShortWholePower(RaisedTo<std::uint64_t>(m, n), e, n, reciprocal, result);
}

// b ^ y for b > 0 and y not 0, without the sign: the value rounded to the
// extended format, or where t puts it past the thresholds.
template <bool kExactRoutes>
Verdict PowerMagnitude(double b, double y, Extended& magnitude) {
  const DoubleParts bp = PartsOf(BitsOf(b));
  const DoubleParts yp = PartsOf(BitsOf(y));
  // b = m * 2^e with m odd; y = a * 2^low with a odd.
  const int bZeros = TrailingZeros64(bp.significand);
  const std::uint64_t m = bp.significand >> bZeros;
  const int e = bp.exponent + bZeros;
  const int yZeros = TrailingZeros64(yp.significand);
  const std::uint64_t a = yp.significand >> yZeros;
  const int low = yp.exponent + yZeros;

  if (m == 1) {
    // b = 2^e: t = y * e exactly, at most 64 significant bits, so t needs no
    // rounding; |t| = a * |e| * 2^low.
    if (e == 0) {
      magnitude = ExtendedOne(false);  // 1 ^ y: t is 0
      return Verdict::Value;
    }
    const std::uint64_t product = a * static_cast<std::uint64_t>(e < 0 ? -e : e);
    const bool tNegative = (e < 0) != yp.negative;
    const int zeros = TrailingZeros64(product);
    if (63 - LeadingZeros64(product) + low >= 14) return tNegative ? Verdict::Zero : Verdict::Overflow;
    if (low + zeros >= 0) {
      // A whole t: the power of two itself.
      const int t = static_cast<int>(product >> zeros) << (low + zeros);
      magnitude = Extended{1ULL << 63, (tNegative ? -t : t) - 63, false};
      return Verdict::Value;
    }
  } else {
    // |t| >= |y| * (|E| - 1) for b = M * 2^E, 1 <= M < 2, E not 0: far past the
    // thresholds t needs no closer look. The double product errs by 2^-52 at most.
    const int top = 63 - LeadingZeros64(bp.significand) + bp.exponent;  // E
    const int least = top > 0 ? top : -top - 1;
    if (std::fabs(y) * least >= 16400)
      return (top < 0) == yp.negative ? Verdict::Overflow : Verdict::Zero;
    if (kExactRoutes) {
      if (low >= 0 && low < 7 && (a << low) <= 127) {
        if (WholePower(m, e, static_cast<int>(a << low), yp.negative, magnitude)) return Verdict::Value;
      } else if (low < 0 && low >= -5 && a <= 127 && e % (1 << -low) == 0) {
        // A perfect 2^k-th power m = r^(2^k) with 2^k dividing e: b^y = (r * 2^(e/2^k))^a.
        std::uint64_t r = m;
        bool perfect = true;
        for (int k = -low; k > 0 && perfect; --k) {
          Wide remainder = 0;
          r = IntegerSquareRoot(r, remainder);
          perfect = remainder == 0;
        }
        if (perfect && WholePower(r, e / (1 << -low), static_cast<int>(a), yp.negative, magnitude)) {
          return Verdict::Value;
        }
      }
    }
  }
  const int bShift = LeadingZeros64(bp.significand) - 11;
  const int yShift = LeadingZeros64(yp.significand) - 11;
  const PowerInput in{bp.significand << bShift,
                      bp.exponent - bShift + 52,
                      yp.significand << yShift,
                      yp.exponent - yShift,
                      yp.negative,
                      m == 1};
  return GeneralMethodPower(in, magnitude);
}

// Whole exponents from 1 to 127 of a normal base, which are most of the powers
// the search meets, by the exact routes directly: the same values as the full
// classification in PowerMagnitude gives, reached in fewer steps. Anything else,
// and any result near the thresholds on t, is left to the full way (false).
// WholePower declines every power that the far test on t there would catch,
// as those lie past 2^16000 or below 2^-16000.
bool WholeExponentShortcut(double x, double y, Extended& result) {
  const double magnitude = std::fabs(y);
  if (!(magnitude >= 1 && magnitude <= 127)) return false;
  const int n = static_cast<int>(magnitude);
  if (n != magnitude) return false;
  const std::uint64_t bits = BitsOf(x);
  const int biased = BiasedExponentOf(bits);
  if (biased == 0 || biased == kDoubleMaxBiased) return false;  // zeros and subnormals
  const DoubleParts parts = PartsOf(bits);
  const int zeros = TrailingZeros64(parts.significand);
  const std::uint64_t m = parts.significand >> zeros;
  const int e = parts.exponent + zeros;
  const bool negate = parts.negative && (n & 1) != 0;
  if (m == 1) {
    // |x| = 2^e: t = y * e is whole, and the power is 2^t.
    const int t = y < 0 ? -e * n : e * n;
    if (t >= 16384 || t <= -16384) return false;
    result = Extended{1ULL << 63, t - 63, negate};
    return true;
  }
  if (!WholePower(m, e, n, y < 0, result)) return false;
  result.negative = negate;
  return true;
}

// The exponential step for b = |x|; `negate` marks an odd exponent of a negative base.
template <bool kExactRoutes>
FaultCode ExponentialStep(double b, double y, bool negate, Extended& result) {
  if (b == 0) {
    // t is minus infinity for a positive y, plus infinity for a negative one.
    if (y > 0) {
      result = Extended{};
      return fault::kNone;
    }
    return fault::kOverflow;
  }
  if (y == 0) {
    result = ExtendedOne(negate);
    return fault::kNone;
  }
  Extended magnitude;
  const Verdict verdict = PowerMagnitude<kExactRoutes>(b, y, magnitude);
  switch (verdict) {
    case Verdict::Overflow:
      return fault::kOverflow;
    case Verdict::Zero:
      result = Extended{};  // +0 even when marked for negation
      return fault::kNone;
    default:
      result = magnitude;
      result.negative = negate;
      return fault::kNone;
  }
}

template <bool kExactRoutes>
FaultCode PowerOf(double x, double y, Extended& result) {
  if (kExactRoutes && WholeExponentShortcut(x, y, result)) return fault::kNone;
  if (std::signbit(x)) {
    // A negative base (or -0) only takes whole exponents below 2^64.
    if (y == 0) {
      result = ExtendedOne(false);
      return fault::kNone;
    }
    const double magnitude = std::fabs(y);
    if (magnitude < 1) return fault::kIllegalFunctionCall;
    if (magnitude >= 0x1p64) return fault::kIllegalFunctionCall;
    if (!IsWhole(y)) return fault::kIllegalFunctionCall;
    // From 2^53 up every double is even.
    const bool odd = magnitude < 0x1p53 && (static_cast<std::int64_t>(magnitude) & 1) != 0;
    return ExponentialStep<kExactRoutes>(-x, y, odd, result);
  }
  if (x == 0) {
    // Zero to a negative power is an illegal call here, not a division by zero.
    if (y < 0 || (y == 0 && std::signbit(y))) return fault::kIllegalFunctionCall;
    result = y == 0 ? ExtendedOne(false) : Extended{};
    return fault::kNone;
  }
  return ExponentialStep<kExactRoutes>(x, y, false, result);
}

}  // namespace

FaultCode Power(double x, double y, Extended& result) {
  RecordOperands('^', x, y);
  return PowerOf<true>(x, y, result);
}

// The general method alone, for the tests that compare it with the exact
// routes and the benchmark that times it; declared on their side, as the
// program never takes it.
FaultCode PowerByGeneralMethod(double x, double y, Extended& result);
FaultCode PowerByGeneralMethod(double x, double y, Extended& result) {
  return PowerOf<false>(x, y, result);
}

}  // namespace velta
