#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/FaultCodes.h"

namespace velta {

// The report's file as the platform holds it: a descriptor on POSIX, a handle
// on Windows; kNoReportFile when none is open.
using ReportFileHandle = std::intptr_t;
constexpr ReportFileHandle kNoReportFile = -1;

// A failing call on the report's file: its fault, and the host's cause in a
// few words where the host said one ("permission denied"), else nullptr. A
// static text.
struct ReportFault {
  FaultCode code = fault::kNone;
  const char* cause = nullptr;
  explicit operator bool() const { return code != fault::kNone; }  // a failure
};

// Opens the file for writing from its start, creating it when it is missing.
// An existing file keeps its bytes until EmptyReportFile, so that nothing is
// lost before the report can be written whole. `regular`: a regular file (or
// one whose kind cannot be learnt), whose writes never wait; a FIFO or a
// device may.
ReportFault OpenReportFile(const char* name, ReportFileHandle& file, bool& regular);
// Empties the regular file that was opened. A failure closes it first.
ReportFault EmptyReportFile(ReportFileHandle& file);
// Writes all the bytes. A failing write closes the file first; what the disk
// took stays in it.
ReportFault WriteReportFile(ReportFileHandle& file, const char* data, std::size_t size);
ReportFault CloseReportFile(ReportFileHandle& file);

// For tests: called with the block's number, from 0, before each block goes to
// the file, to slow the writes or to send a signal at a chosen block.
using ReportBlockHook = void (*)(int block);
void SetReportBlockHook(ReportBlockHook hook);
// For tests: called once the file is open, before anything else is done with
// it, to send a signal at that moment.
using ReportOpenHook = void (*)();
void SetReportOpenHook(ReportOpenHook hook);

// The platform's error of a failing call (errno, or GetLastError) as a fault:
// creating the file; writing or closing it, where `stored` of `asked` bytes
// went to the disk (a write that stored fewer without an error is a full disk).
FaultCode ReportCreateFault(long error);
FaultCode ReportWriteFault(long error, std::size_t stored, std::size_t asked);
// The same error in a few words, for the fatal fault's explanation; nullptr
// for one the table lacks.
const char* ReportErrorCause(long error);

}  // namespace velta
