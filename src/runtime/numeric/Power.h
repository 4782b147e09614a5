#pragma once
#include "runtime/FaultCodes.h"
#include "runtime/numeric/Extended.h"

// The power operator.
namespace velta {

// x ^ y in extended precision: t = y log2|x| decides the thresholds and the
// zero and sign cases, and the value is the exact x ^ y rounded once to the
// extended format. Faults 5 and 6; the caller stores the result.
FaultCode Power(double x, double y, Extended& result);

}  // namespace velta
