#pragma once
#include <concepts>
#include <cstdint>

#include "runtime/numeric/Wide128Portable.h"

// 128-bit unsigned arithmetic and the bit scans, in the one place that knows how
// the compiler spells them. `Wide` is the compiler's own 128-bit integer where
// it has one (GCC and Clang on 64-bit targets, MinGW too), and PortableWide,
// two 64-bit halves, where it has none (32-bit targets); both have the
// operators of a built-in unsigned type, and the helpers below take either.
// VELTA_PORTABLE_WIDE chooses the portable one everywhere, to measure it.
namespace velta {

#if defined(__SIZEOF_INT128__) && !defined(VELTA_PORTABLE_WIDE)
#define VELTA_NATIVE_WIDE 1
__extension__ typedef unsigned __int128 NativeWide;
using Wide = NativeWide;
#else
using Wide = PortableWide;
#endif

// The two implementations, for the helpers below and their tests.
template <typename W>
concept WideInteger = std::same_as<W, Wide> || std::same_as<W, PortableWide>;

template <WideInteger W = Wide>
constexpr W MakeWide(std::uint64_t high, std::uint64_t low) {
  return (static_cast<W>(high) << 64) | static_cast<W>(low);
}
template <WideInteger W>
constexpr std::uint64_t HighHalf(W x) {
  return static_cast<std::uint64_t>(x >> 64);
}
template <WideInteger W>
constexpr std::uint64_t LowHalf(W x) {
  return static_cast<std::uint64_t>(x);
}

// Both for x != 0 only.
constexpr int LeadingZeros64(std::uint64_t x) { return __builtin_clzll(x); }
constexpr int TrailingZeros64(std::uint64_t x) { return __builtin_ctzll(x); }

// 128 for x == 0.
template <WideInteger W>
constexpr int LeadingZeros128(W x) {
  const std::uint64_t high = HighHalf(x);
  if (high != 0) return LeadingZeros64(high);
  const std::uint64_t low = LowHalf(x);
  return low != 0 ? 64 + LeadingZeros64(low) : 128;
}

// The full 128-bit product of two 64-bit numbers.
template <WideInteger W = Wide>
constexpr W MultiplyFull(std::uint64_t a, std::uint64_t b) {
  if constexpr (std::same_as<W, PortableWide>) {
    return PortableWide::Product(a, b);
  } else {
    return static_cast<W>(a) * b;
  }
}

// x / d, with x - quotient * d in `remainder`; d != 0. The quotient may take all
// 128 bits.
template <WideInteger W>
constexpr W DivideWide(W x, std::uint64_t d, std::uint64_t& remainder) {
  if constexpr (std::same_as<W, PortableWide>) {
    return PortableWide::DivideBy64(x, d, remainder);
  } else {
    const W quotient = x / d;
    remainder = static_cast<std::uint64_t>(x - quotient * d);
    return quotient;
  }
}

// floor(sqrt(x)), with x - root^2 in `remainder`, digit by digit: exact, and
// needs nothing but shifts, adds and compares. The one integer square root of
// the numeric code, for the extended root and the power's exact roots alike.
template <WideInteger W>
constexpr std::uint64_t IntegerSquareRoot(W x, W& remainder) {
  W root = 0;
  // The highest power of four at or below x, or 0 for x == 0.
  W bit = x == 0 ? W{0} : static_cast<W>(1) << ((127 - LeadingZeros128(x)) & ~1);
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
