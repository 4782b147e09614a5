#pragma once
#include <cstdint>

#include "runtime/FaultCodes.h"
#include "runtime/numeric/Wide128.h"

// The extended format as numbers of the program's own, the same on every
// machine: a 64-bit significand with an explicit leading bit. Every floating-point
// step of the evaluator is the exact result rounded once to this format, to
// nearest with ties to even, then once more to double when it is stored.
//
// The format's 15-bit exponent range never decides a result here: sums,
// products, quotients and roots of doubles lie far inside it, and the power
// decides its own thresholds on t before it forms a value. So the exponent is
// kept as a plain int.
namespace velta {

struct Extended {
  std::uint64_t significand = 0;  // bit 63 set, or 0 for a zero
  int exponent = 0;  // of the significand's lowest bit: value = significand * 2^exponent
  bool negative = false;
};

// 1 or -1.
constexpr Extended ExtendedOne(bool negative) { return Extended{1ULL << 63, -63, negative}; }

// A double widened exactly.
Extended ToExtended(double d);

// The exact value (significand * 2^exponent, plus something below its lowest bit
// when `sticky`) rounded to the extended format, to nearest with ties to even.
// When sticky is set the significand must hold at least 65 significant bits, so
// that the bit that decides the rounding is among them.
Extended RoundToExtended(bool negative, Wide significand, int exponent, bool sticky);

// Rounds to double, to nearest with ties to even, into the double's subnormals
// and down to a signed zero; past the double's range it is fault 6 and `out`
// is left as it was.
FaultCode StoreDouble(const Extended& x, double& out);

// The same for an exact value of more than 64 bits: significand * 2^exponent
// (bit 63 set, or 0 for a zero), plus something below its lowest bit when
// `sticky`, rounded once to double. A numeral's value, never an operation's.
FaultCode RoundToDouble(bool negative, std::uint64_t significand, int exponent, bool sticky,
                        double& out);

}  // namespace velta
