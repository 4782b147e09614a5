#pragma once
#include <cstdint>

// The fields of a double's bit pattern: the one way the numeric code takes a
// double apart and puts one together. The bits are read through the compiler's
// own bit cast, which every C++ library in use here supports (some have no
// std::bit_cast).
namespace velta {

constexpr std::uint64_t kDoubleSign = 1ULL << 63;
constexpr std::uint64_t kDoubleFraction = (1ULL << 52) - 1;
constexpr std::uint64_t kDoubleLeadingBit = 1ULL << 52;  // implicit in a normal double
constexpr std::uint64_t kDoubleExponentField = 0x7FFULL << 52;
constexpr int kDoubleMaxBiased = 0x7FF;  // infinities and NaNs

constexpr std::uint64_t BitsOf(double d) { return __builtin_bit_cast(std::uint64_t, d); }
constexpr double DoubleOfBits(std::uint64_t bits) { return __builtin_bit_cast(double, bits); }

constexpr bool SignOf(std::uint64_t bits) { return (bits & kDoubleSign) != 0; }
constexpr int BiasedExponentOf(std::uint64_t bits) { return static_cast<int>((bits >> 52) & 0x7FF); }
constexpr std::uint64_t FractionOf(std::uint64_t bits) { return bits & kDoubleFraction; }

// The significand of a normal double, its leading bit made explicit.
constexpr std::uint64_t NormalSignificandOf(std::uint64_t bits) {
  return FractionOf(bits) | kDoubleLeadingBit;
}

// A finite double as significand * 2^exponent, the significand below 2^53:
// with its leading bit for a normal double, as it stands for a subnormal one
// (and 0 for a zero).
struct DoubleParts {
  std::uint64_t significand;
  int exponent;
  bool negative;
};

constexpr DoubleParts PartsOf(std::uint64_t bits) {
  const int biased = BiasedExponentOf(bits);
  if (biased == 0) return {FractionOf(bits), -1074, SignOf(bits)};
  return {NormalSignificandOf(bits), biased - 1075, SignOf(bits)};
}

}  // namespace velta
