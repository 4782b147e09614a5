#pragma once
#include "runtime/FaultCodes.h"

namespace velta {

class SolutionTable;

// Writes velta.txt in the current directory: one CR LF line for every number
// 1..N, "<display text>= k " or "<none>= k ". Returns the fault of a failing
// open, write or close; a failing write closes the file first.
FaultCode WriteReport(const SolutionTable& table);

}  // namespace velta
