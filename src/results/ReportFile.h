#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/FaultCodes.h"

namespace velta {

// The report's file as the platform holds it: a descriptor on POSIX, a handle
// on Windows; kNoReportFile when none is open.
using ReportFileHandle = std::intptr_t;
constexpr ReportFileHandle kNoReportFile = -1;

// Creates the file, or replaces it with an empty one, for writing from its start.
FaultCode CreateReportFile(const char* name, ReportFileHandle& file);
// Writes all the bytes. A failing write closes the file first; what the disk
// took stays in it.
FaultCode WriteReportFile(ReportFileHandle& file, const char* data, std::size_t size);
FaultCode CloseReportFile(ReportFileHandle& file);

// For tests: called with the block's number, from 0, before each block goes to
// the file, to slow the writes or to send a signal at a chosen block.
using ReportBlockHook = void (*)(int block);
void SetReportBlockHook(ReportBlockHook hook);

// The platform's error of a failing call (errno, or GetLastError) as a fault:
// creating the file; writing or closing it, where `stored` of `asked` bytes
// went to the disk (a write that stored fewer without an error is a full disk).
FaultCode ReportCreateFault(long error);
FaultCode ReportWriteFault(long error, std::size_t stored, std::size_t asked);

}  // namespace velta
