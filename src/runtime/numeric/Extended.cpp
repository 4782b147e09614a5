#include "runtime/numeric/Extended.h"

#include "runtime/numeric/DoubleFields.h"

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
  const DoubleParts parts = PartsOf(BitsOf(d));
  Extended x;
  x.negative = parts.negative;
  if (parts.significand == 0) return x;
  const int shift = LeadingZeros64(parts.significand);
  x.significand = parts.significand << shift;
  x.exponent = parts.exponent - shift;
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

namespace {

// The rounding to double of StoreDouble and RoundToDouble, written once and
// inlined into each, so that the store of every operation pays no call for it.
[[gnu::always_inline]] inline FaultCode RoundedToDouble(bool negative, std::uint64_t significand,
                                                        int exponent, bool sticky, double& out) {
  const std::uint64_t sign = negative ? kDoubleSign : 0;
  if (significand == 0) {
    out = DoubleOfBits(sign);
    return fault::kNone;
  }
  // The value is significand * 2^exponent with bit 63 set: its leading bit
  // stands for 2^(exponent + 63).
  const int top = exponent + 63;
  if (top > 1023) return fault::kOverflow;
  if (top >= -1022) {
    std::uint64_t m = RoundOff(significand, 11, sticky);  // 53 bits, or 2^53 after a carry
    int biased = top + 1023;
    if (m == (1ULL << 53)) {
      m >>= 1;
      biased += 1;
      if (biased > 2046) return fault::kOverflow;
    }
    out = DoubleOfBits(sign | (static_cast<std::uint64_t>(biased) << 52) | (m & kDoubleFraction));
    return fault::kNone;
  }
  // Subnormal: the lowest bit a double keeps stands for 2^-1074.
  const int drop = -1074 - exponent;  // more than 11 here
  std::uint64_t m = 0;
  if (drop < 64) {
    m = RoundOff(significand, drop, sticky);
  } else if (drop == 64) {
    // Only the rounding bit is left: above half rounds up, and so does exactly
    // half with something below it; a bare half goes to the even 0.
    m = significand > (1ULL << 63) || (significand == (1ULL << 63) && sticky) ? 1 : 0;
  }
  // A carry into 2^52 makes the smallest normal, whose bits follow on directly.
  out = DoubleOfBits(sign | m);
  return fault::kNone;
}

}  // namespace

FaultCode StoreDouble(const Extended& x, double& out) {
  return RoundedToDouble(x.negative, x.significand, x.exponent, false, out);
}

FaultCode RoundToDouble(bool negative, std::uint64_t significand, int exponent, bool sticky,
                        double& out) {
  return RoundedToDouble(negative, significand, exponent, sticky, out);
}

}  // namespace velta
