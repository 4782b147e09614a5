#pragma once
#include "results/ReportFile.h"

namespace velta {

class SolutionTable;

// Writes velta.txt in the current directory: one CR LF line for every number
// 1..N, "<display text>= k " or "<none>= k ". Returns the fault of a failing
// open, write or close, with the host's cause; a failing write closes the
// file first. Signals that end or stop the program wait until it returns.
ReportFault WriteReport(const SolutionTable& table);

}  // namespace velta
