#pragma once
#include <cstdint>

// 128-bit unsigned arithmetic and the bit scans, in the one place that knows how
// the compiler spells them. GCC and Clang (also MinGW) have a native 128-bit
// integer; a compiler without one needs its own version of this header.
namespace velta {

__extension__ typedef unsigned __int128 Wide;

constexpr Wide MakeWide(std::uint64_t high, std::uint64_t low) {
  return (static_cast<Wide>(high) << 64) | low;
}
constexpr std::uint64_t HighHalf(Wide x) { return static_cast<std::uint64_t>(x >> 64); }
constexpr std::uint64_t LowHalf(Wide x) { return static_cast<std::uint64_t>(x); }

// Both for x != 0 only.
constexpr int LeadingZeros64(std::uint64_t x) { return __builtin_clzll(x); }
constexpr int TrailingZeros64(std::uint64_t x) { return __builtin_ctzll(x); }

// 128 for x == 0.
constexpr int LeadingZeros128(Wide x) {
  const std::uint64_t high = HighHalf(x);
  if (high != 0) return LeadingZeros64(high);
  const std::uint64_t low = LowHalf(x);
  return low != 0 ? 64 + LeadingZeros64(low) : 128;
}

// The full 128-bit product of two 64-bit numbers.
constexpr Wide MultiplyFull(std::uint64_t a, std::uint64_t b) { return static_cast<Wide>(a) * b; }

// x / d, with x - quotient * d in `remainder`; d != 0. The quotient may take all
// 128 bits.
constexpr Wide DivideWide(Wide x, std::uint64_t d, std::uint64_t& remainder) {
  const Wide quotient = x / d;
  remainder = static_cast<std::uint64_t>(x - quotient * d);
  return quotient;
}

// floor(sqrt(x)), with x - root^2 in `remainder`, digit by digit: exact, and
// needs nothing but shifts, adds and compares. The one integer square root of
// the numeric code, for the extended root and the power's exact roots alike.
constexpr std::uint64_t IntegerSquareRoot(Wide x, Wide& remainder) {
  Wide root = 0;
  // The highest power of four at or below x, or 0 for x == 0.
  Wide bit = x == 0 ? 0 : static_cast<Wide>(1) << ((127 - LeadingZeros128(x)) & ~1);
  while (bit != 0) {
    if (x >= root + bit) {
      x -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  remainder = x;
  return static_cast<std::uint64_t>(root);
}

}  // namespace velta
