/*
 * Finds the message text of a fault code by searching a small constant table from the top.
 */
#include "runtime/FaultCodes.h"

namespace velta {

namespace {

struct FaultEntry {
  FaultCode code;
  const char* name;
};

constexpr FaultEntry kFaultTable[] = {
    {fault::kIllegalFunctionCall, "Illegal function call"},
    {fault::kOverflow, "Overflow"},
    {fault::kOutOfMemory, "Out of memory"},
    {fault::kDivisionByZero, "Division by zero"},
    {fault::kOutOfStringSpace, "Out of string space"},
    {fault::kDeviceIoError, "Device I/O error"},
    {fault::kDiskFull, "Disk full"},
    {fault::kInputPastEnd, "Input past end of file"},
    {fault::kTooManyFiles, "Too many files"},
    {fault::kPermissionDenied, "Permission denied"},
    {fault::kPathFileAccessError, "Path/File access error"},
    {fault::kPathNotFound, "Path not found"},
};

}  // namespace

// The text is a string literal, so it stays valid for the whole run and must not be freed. Code 0
// has no entry and gives nullptr too.
const char* FaultName(FaultCode code) {
  for (const FaultEntry& entry : kFaultTable) {
    if (entry.code == code) return entry.name;
  }
  return nullptr;
}

}  // namespace velta
