#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/numeric/Limbs.h"

// Whole numbers scaled by powers of ten exactly: the bridge between decimal
// digits (a numeral read, a number's text written) and a double's binary.
// 10^k is 5^k * 2^k, and the power of two goes into the caller's binary
// exponent, so only powers of five are ever multiplied or divided.
namespace velta {

// 10^k for k = 0 to 19: every power of ten below 2^64.
inline constexpr auto kPowersOfTen = [] {
  std::array<std::uint64_t, 20> p{};
  p[0] = 1;
  for (std::size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 10;
  return p;
}();

// 5^27, the largest power of five below 2^64: the step of the scalings below.
inline constexpr int kFiveStep = 27;

constexpr std::uint64_t PowerOfFive(int k) {  // k <= 27
  std::uint64_t p = 1;
  for (int i = 0; i < k; ++i) p *= 5;
  return p;
}

// 5^k < 2^FiveBits(k), as log2 5 = 2.32193 is below 2.322.
constexpr int FiveBits(int k) { return k * 2322 / 1000 + 1; }

// a * 5^k in place, for a product that the caller knows to fit.
template <int N>
void MultiplyByPowerOfFive(Limbs<N>& a, int k) {
  for (; k >= kFiveStep; k -= kFiveStep) MultiplyAddSmall(a, PowerOfFive(kFiveStep), 0);
  if (k > 0) MultiplyAddSmall(a, PowerOfFive(k), 0);
}

// floor(a / 5^k) in place; true when nothing was cut off. Dividing by each
// factor in turn gives the same floor, and the whole is exact only when every
// step is.
template <int N>
bool DivideByPowerOfFive(Limbs<N>& a, int k) {
  bool exact = true;
  for (; k >= kFiveStep; k -= kFiveStep) exact &= DivideSmallInPlace(a, PowerOfFive(kFiveStep)) == 0;
  if (k > 0) exact &= DivideSmallInPlace(a, PowerOfFive(k)) == 0;
  return exact;
}

}  // namespace velta
