#pragma once
// The power by its rules alone, with GNU MPFR doing the arithmetic: t = y * log2|x|
// rounded once to 64 bits decides the thresholds and the zero and sign cases,
// and the value is the exact x ^ y rounded to 64 bits, then to double. A test
// oracle only; the program never needs MPFR.
#include <string>

#include "runtime/FaultCodes.h"
#include "runtime/numeric/Extended.h"

namespace velta::test {

struct PowerOutcome {
  FaultCode fault = fault::kNone;
  double value = 0;  // the stored double when fault is kNone
};

// False when the tests were built without MPFR; `why` then says so.
bool HavePowerOracle(std::string& why);

// x ^ y as the accumulated double receives it (the store's overflow is fault 6).
PowerOutcome OraclePower(double x, double y);

// x ^ y for x > 0 rounded once to 64 bits, before the store to double, where
// the double would not show a wrong rounding at 64 bits; false without MPFR.
// Only for results well inside the extended range.
bool OracleExtendedPower(double x, double y, Extended& result);

// The same from the program's own Power and StoreDouble.
PowerOutcome ProgramPower(double x, double y);
PowerOutcome ProgramPowerByGeneralMethod(double x, double y);

// "<bits> fault <code>" for messages and comparisons.
std::string Describe(const PowerOutcome& outcome);
bool operator==(const PowerOutcome& a, const PowerOutcome& b);

}  // namespace velta::test
