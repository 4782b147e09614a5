/*
 * Rounds a double, then range-checks the rounded value before storing it, so a fault leaves the
 * output untouched.
 */
#include "runtime/numeric/Conversions.h"

#include <cmath>

namespace velta {

FaultCode ToInteger16(double v, std::int16_t& out) {
  const double r = std::nearbyint(v);  // the default rounding: half to even
  // 32767.4 rounds to 32767 and fits; 32767.5 ties to 32768 and faults.
  if (r < -32768.0 || r > 32767.0) return fault::kOverflow;
  out = static_cast<std::int16_t>(r);
  return fault::kNone;
}

FaultCode ToInteger32ByRounding(double v, std::int32_t& out) {
  const double r = std::nearbyint(v);
  // -2147483648.5 ties to the even -2147483648, so it still fits.
  if (r < -2147483648.0 || r > 2147483647.0) return fault::kOverflow;
  out = static_cast<std::int32_t>(r);
  return fault::kNone;
}

}  // namespace velta
