#pragma once
// What the tests of the numeric rules share: 128-bit whole numbers on the
// program's own interface, a double shown as its bit pattern, the power by
// its general method alone and numerals by their long path alone.
#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/FaultCodes.h"
#include "runtime/numeric/DecimalToDouble.h"
#include "runtime/numeric/DoubleFields.h"
#include "runtime/numeric/Extended.h"
#include "runtime/numeric/Wide128.h"

namespace velta {

// x ^ y by the general method alone, without the exact routes for whole
// exponents and for roots: defined beside Power, for the tests that show the
// two agree and for the benchmark of the general method.
FaultCode PowerByGeneralMethod(double x, double y, Extended& result);

// A decimal numeral by the exact path of many limbs alone, without the short
// one of 128 bits: defined beside DecimalToDouble, for the test that shows the
// two agree.
FaultCode DecimalToDoubleByLongPath(const DecimalNumeral& numeral, double& value);

namespace test {

using u128 = Wide;

// The number of significant bits; 0 for 0.
inline int BitLength(u128 m) { return 128 - LeadingZeros128(m); }

// A double as its bit pattern and its value, so that a failure shows both and
// -0 differs from +0.
inline std::string Hex(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%016llx (%.17g)", static_cast<unsigned long long>(BitsOf(v)), v);
  return text;
}

}  // namespace test
}  // namespace velta
