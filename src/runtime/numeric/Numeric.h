#pragma once
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "runtime/numeric/Extended.h"
#include "runtime/FaultCodes.h"

// Numeric rules of the evaluator. Every step is the exact result rounded once to
// the extended format (a 64-bit significand) and once more to double when it is
// stored, computed by the program's own code, so that every machine gives the
// same bits. Operations that cannot complete return a fault code and leave their
// output untouched, so no variable ever holds an infinity or a NaN.
namespace velta {

// Whole numbers below 2^53 in magnitude.
inline bool IsExactlyHeld(double r) { return std::fabs(r) < 0x1p53; }
inline bool IsIntegral(double x) {
  return IsExactlyHeld(x) && static_cast<double>(static_cast<std::int64_t>(x)) == x;
}

// The four operators start from s, the exact result rounded straight to double
// by the hardware's own correctly rounded operation (IEEE double arithmetic, to
// nearest, with no excess precision and no fused steps, as the build asks for). Rounding first to the
// extended format gives another double only when that step lands exactly on
// the midpoint between two doubles, which then goes to the even one of the pair;
// s is one of the pair. So an even s (every whole result below 2^52 among them)
// is the answer as it stands, and only an odd s needs the closer look that
// decides whether the exact result lies that close to the midpoint.
inline bool IsOdd(double s) { return (std::bit_cast<std::uint64_t>(s) & 1) != 0; }

// An infinite s means the exact result lies at or past the midpoint between
// the largest double and 2^1024; it rounds there in the extended format too,
// and that midpoint goes up: fault 6 either way.
inline bool IsPastRange(double s) { return !(std::fabs(s) <= DBL_MAX); }

// The closer look for an odd s of a + b, a * b and a / b.
FaultCode SettleOddSum(double a, double b, double s, double& out);
FaultCode SettleOddProduct(double a, double b, double s, double& out);
FaultCode SettleOddQuotient(double a, double b, double s, double& out);

// A test build of the evaluator defines VELTA_RECORD_OPERANDS to collect every
// operand pair the search meets; in the program the call compiles to nothing.
#ifdef VELTA_RECORD_OPERANDS
void RecordOperands(char operation, double a, double b);
#else
inline void RecordOperands(char, double, double) {}
#endif

inline FaultCode AddRounded(double a, double b, double& out) {
  const double s = a + b;
  if (IsPastRange(s)) return fault::kOverflow;
  if (IsOdd(s)) return SettleOddSum(a, b, s, out);
  out = s;
  return fault::kNone;
}
inline FaultCode Add(double a, double b, double& out) {
  RecordOperands('+', a, b);
  return AddRounded(a, b, out);
}
// a - b is a + (-b) to the bit, signed zeros included.
inline FaultCode Subtract(double a, double b, double& out) {
  RecordOperands('-', a, b);
  return AddRounded(a, -b, out);
}
inline FaultCode Multiply(double a, double b, double& out) {
  RecordOperands('*', a, b);
  const double s = a * b;
  if (IsPastRange(s)) return fault::kOverflow;
  if (IsOdd(s)) return SettleOddProduct(a, b, s, out);
  out = s;
  return fault::kNone;
}
// 0 / 0 is an invalid operation (6); any other number divided by zero is 11.
inline FaultCode Divide(double a, double b, double& out) {
  RecordOperands('/', a, b);
  if (b == 0) return a == 0 ? fault::kOverflow : fault::kDivisionByZero;
  const double s = a / b;
  if (IsPastRange(s)) return fault::kOverflow;
  if (IsOdd(s)) return SettleOddQuotient(a, b, s, out);
  out = s;
  return fault::kNone;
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

// Correctly rounded in extended, then to double; the root of -0 is -0. The
// hardware's root is correctly rounded too, so an even one stands as it is,
// for the same reason as with the four operators.
FaultCode SquareRootInExtended(double v, double& out);

// The search's roots are of whole numbers: their hardware root is taken here
// whenever it stands as it is, that is when it is even, or a whole root and so
// exact in double, without computing it again in the call.
inline FaultCode SquareRoot(double v, double& out) {
  RecordOperands('r', v, 0);
  if (v > 0 && IsIntegral(v)) {
    const double r = std::sqrt(v);
    if (!IsOdd(r) || (IsIntegral(r) && r * r == v)) {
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
