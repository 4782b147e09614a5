#pragma once
#include <cmath>
#include <cstdint>

#include "runtime/FaultCodes.h"

// Whole numbers and the conversions to the integer types.
namespace velta {

// The whole-number test: the floor equals the value exactly, -0 included. From
// 2^52 up every double is whole; below, truncation decides as floor would.
inline bool IsWhole(double v) {
  return !(std::fabs(v) < 0x1p52) || static_cast<double>(static_cast<std::int64_t>(v)) == v;
}

// Round half to even, then the range check of the target type.
FaultCode ToInteger16(double v, std::int16_t& out);
FaultCode ToInteger32ByRounding(double v, std::int32_t& out);
inline FaultCode ToInteger32(double v, std::int32_t& out) {
  // A whole value needs no rounding.
  if (!IsWhole(v)) return ToInteger32ByRounding(v, out);
  if (v < -2147483648.0 || v > 2147483647.0) return fault::kOverflow;
  out = static_cast<std::int32_t>(v);
  return fault::kNone;
}

}  // namespace velta
