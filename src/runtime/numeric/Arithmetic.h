#pragma once
#include <cfloat>
#include <cmath>

#include "runtime/FaultCodes.h"
#include "runtime/numeric/DoubleFields.h"
#include "runtime/numeric/Extended.h"

// The four operators. Each is the exact result rounded once to the extended
// format and once more to double when it is stored; an operation that cannot
// complete returns a fault code and leaves its output untouched, so no
// variable ever holds an infinity or a NaN.
namespace velta {

// The four operators start from s, the exact result rounded straight to double
// by the hardware's own correctly rounded operation (IEEE double arithmetic, to
// nearest, with no excess precision and no fused steps, as the build asks for). Rounding first to the
// extended format gives another double only when that step lands exactly on
// the midpoint between two doubles, which then goes to the even one of the pair;
// s is one of the pair. So an even s (every whole result below 2^52 among them)
// is the answer as it stands, and only an odd s needs the closer look that
// decides whether the exact result lies that close to the midpoint.
inline bool IsOdd(double s) { return (BitsOf(s) & 1) != 0; }

// An infinite s means the exact result lies at or past the midpoint between
// the largest double and 2^1024; it rounds there in the extended format too,
// and that midpoint goes up: fault 6 either way.
inline bool IsPastRange(double s) { return !(std::fabs(s) <= DBL_MAX); }

// The closer look for an odd s of a + b, a * b and a / b.
FaultCode SettleOddSum(double a, double b, double s, double& out);
FaultCode SettleOddProduct(double a, double b, double s, double& out);
FaultCode SettleOddQuotient(double a, double b, double s, double& out);

// The exact sum, product and quotient (b != 0) of doubles, each rounded once to
// the extended format: the closer look's own route where its shortcut does not
// apply. A zero sum is +0 unless both operands are -0.
Extended RoundedSum(double a, double b);
Extended RoundedProduct(double a, double b);
Extended RoundedQuotient(double a, double b);

// A test build of the core defines VELTA_RECORD_OPERANDS to see every operand
// pair that the operations meet ('+', '-', '*', '/', 'r' for the root with 0 as
// its second operand, '^'); in the program the call compiles to nothing.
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

}  // namespace velta
