#pragma once
#include <cstdint>

#include "runtime/numeric/Extended.h"

// The power's general method: 2^(y * log2 b) evaluated in fixed point with a
// proven error bound, first with 128 bits, then with 256 and 512 bits in the
// rare cases where the value lies too close to a rounding boundary to decide.
// A value that is not exact cannot lie on a boundary, so more precision
// settles it; exact values and ties come from the exact routes instead, but
// for the ties near the ends of the range that they leave here, which the last
// level takes as ties.
namespace velta {

// b = baseSignificand * 2^(baseExponent - 52), with 2^52 <= baseSignificand < 2^53;
// y = exponentSignificand * 2^exponentExponent.
struct PowerInput {
  std::uint64_t baseSignificand;
  int baseExponent;
  std::uint64_t exponentSignificand;
  int exponentExponent;
  bool exponentNegative;
  bool powerOfTwo;  // b = 2^baseExponent: log2 b is exact
};

// Where t = y log2 b puts the power: a value, past the thresholds on t (an
// overflow, or a zero), or too near a rounding boundary to decide yet.
enum class Verdict : std::uint8_t { Value, Overflow, Zero, Undecided };

// b ^ y for b > 0: the thresholds on t, then the value rounded once to the
// extended format (never Undecided).
Verdict GeneralMethodPower(const PowerInput& in, Extended& result);

}  // namespace velta
