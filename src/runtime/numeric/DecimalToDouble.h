#pragma once
#include <cstdint>

#include "runtime/FaultCodes.h"

// A decimal numeral's value rounded once to double, to nearest with ties to
// even, by the program's own whole-number arithmetic: the same bits on every
// machine, whatever its C library's conversions would give.
namespace velta {

// A decimal numeral as its reader collects it: +-0.d1 d2 ... dn * 10^pointExponent
// with d1 not 0, or no digit at all for a zero.
struct DecimalNumeral {
  // More significant digits than the exact midpoint of any two doubles has (768
  // at most): past them only whether a non-zero digit follows can matter.
  static constexpr int kKeptDigits = 780;

  bool negative = false;
  int digitCount = 0;
  bool dropped = false;  // a non-zero digit followed the kept ones
  std::int64_t pointExponent = 0;
  char digits[kKeptDigits];  // the first digitCount are set, as characters
};

// The nearest double; a value past the double's range is fault 6 and `value`
// is left as it was. Below the smallest subnormal it becomes a signed zero. A
// numeral without a non-zero digit is +0, whatever its sign.
FaultCode DecimalToDouble(const DecimalNumeral& numeral, double& value);

}  // namespace velta
