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
inline int LeadingZeros64(std::uint64_t x) { return __builtin_clzll(x); }
inline int TrailingZeros64(std::uint64_t x) { return __builtin_ctzll(x); }

// 128 for x == 0.
inline int LeadingZeros128(Wide x) {
  const std::uint64_t high = HighHalf(x);
  if (high != 0) return LeadingZeros64(high);
  const std::uint64_t low = LowHalf(x);
  return low != 0 ? 64 + LeadingZeros64(low) : 128;
}

// The full 128-bit product of two 64-bit numbers.
inline Wide MultiplyFull(std::uint64_t a, std::uint64_t b) { return static_cast<Wide>(a) * b; }

// a * b, or false when the product does not fit in 128 bits.
inline bool MultiplyChecked(Wide a, Wide b, Wide& product) {
  return !__builtin_mul_overflow(a, b, &product);
}

}  // namespace velta
