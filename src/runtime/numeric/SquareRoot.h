#pragma once
#include <cmath>

#include "runtime/FaultCodes.h"
#include "runtime/numeric/Arithmetic.h"
#include "runtime/numeric/Conversions.h"
#include "runtime/numeric/Extended.h"

// The square root: correctly rounded in extended, then to double; the root of
// -0 is -0, and the root of a negative number is fault 5.
namespace velta {

// The exact root of v >= 0 rounded once to the extended format.
Extended RoundedSquareRoot(double v);

// The hardware's root is correctly rounded too, so an even one stands as it
// is, for the same reason as with the four operators.
FaultCode SquareRootInExtended(double v, double& out);

// The search's roots are of whole numbers: their hardware root is taken here
// whenever it stands as it is, that is when it is even, or a whole root and so
// exact in double, without computing it again in the call. Below 2^53, where
// every whole number is held exactly, the root of a whole number is below 2^27.
inline FaultCode SquareRoot(double v, double& out) {
  RecordOperands('r', v, 0);
  if (v > 0 && v < 0x1p53 && IsWhole(v)) {
    const double r = std::sqrt(v);
    if (!IsOdd(r) || (IsWhole(r) && r * r == v)) {
      out = r;
      return fault::kNone;
    }
  }
  return SquareRootInExtended(v, out);
}

}  // namespace velta
