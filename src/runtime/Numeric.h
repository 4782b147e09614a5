#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "runtime/Extended.h"
#include "runtime/FaultPolicy.h"

// Numeric rules of the evaluator. Every step is computed in long double, which on
// x86-64 is the format with a 64-bit significand, and rounded again when stored
// into a double; a result known to be exact is taken straight in double, which
// gives the same value. Operations that cannot complete return a fault code and
// leave their output untouched, so no variable ever holds an infinity or a NaN.
namespace velta {

static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the format with a 64-bit significand");

// Stores an extended result into a double: overflow of the double range is fault 6.
inline FaultCode StoreDouble(long double x, double& out) {
  const double d = static_cast<double>(x);
  if (!std::isfinite(d)) return fault::kOverflow;
  out = d;
  return fault::kNone;
}

// Whole numbers below 2^53 in magnitude. Two of them combine exactly in double
// whenever the double result also lies below 2^53: a rounded result could not
// have come below that bound. Such results need no trip through the extended
// format, which would give the same value.
inline bool IsExactlyHeld(double r) { return std::fabs(r) < 0x1p53; }
inline bool IsIntegral(double x) {
  return IsExactlyHeld(x) && static_cast<double>(static_cast<std::int64_t>(x)) == x;
}

inline FaultCode Add(double a, double b, double& out) {
  const double r = a + b;
  if (IsIntegral(a) && IsIntegral(b) && IsExactlyHeld(r)) {
    out = r;
    return fault::kNone;
  }
  return StoreDouble(static_cast<long double>(a) + static_cast<long double>(b), out);
}
inline FaultCode Subtract(double a, double b, double& out) {
  const double r = a - b;
  if (IsIntegral(a) && IsIntegral(b) && IsExactlyHeld(r)) {
    out = r;
    return fault::kNone;
  }
  return StoreDouble(static_cast<long double>(a) - static_cast<long double>(b), out);
}
inline FaultCode Multiply(double a, double b, double& out) {
  const double r = a * b;
  if (IsIntegral(a) && IsIntegral(b) && IsExactlyHeld(r)) {
    out = r;
    return fault::kNone;
  }
  return StoreDouble(static_cast<long double>(a) * static_cast<long double>(b), out);
}
// 0 / 0 is an invalid operation (6); any other number divided by zero is 11.
// A quotient of whole numbers that is itself whole is exact in double.
inline FaultCode Divide(double a, double b, double& out) {
  if (b == 0) return a == 0 ? fault::kOverflow : fault::kDivisionByZero;
  const double q = a / b;
  if (IsIntegral(a) && IsIntegral(b) && IsIntegral(q) && q * b == a) {
    out = q;
    return fault::kNone;
  }
  return StoreDouble(static_cast<long double>(a) / static_cast<long double>(b), out);
}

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

// Correctly rounded in extended, then to double; the root of -0 is -0.
FaultCode SquareRootInExtended(double v, double& out);

// A whole root of a whole number is exact in double and needs no extended step.
inline FaultCode SquareRoot(double v, double& out) {
  if (v > 0 && IsIntegral(v)) {
    const double r = std::sqrt(v);
    if (IsIntegral(r) && r * r == v) {
      out = r;
      return fault::kNone;
    }
  }
  return SquareRootInExtended(v, out);
}

// x ^ y in extended precision. Faults 5 and 6; the caller stores the result.
FaultCode Power(double x, double y, Extended& result);
// The same by the logarithmic method alone, without the exact routes for whole
// exponents and for roots; for tests that show the two agree.
FaultCode PowerByGeneralMethod(double x, double y, Extended& result);

// The numeric value of the numeral at the start of text. Reading stops at the
// first byte that cannot continue it; consumed (optional) receives how many bytes
// belong to the numeral. A value beyond the double range is fault 6.
FaultCode ReadNumeral(const char* text, std::size_t length, double& value,
                      std::size_t* consumed = nullptr);

}  // namespace velta
