#pragma once
#include <cstdint>

// The fault codes: the vocabulary every room of the run time shares, from the
// numeric rules that raise them to the program end that reports them.
namespace velta {

// A fault code travels as a return value from the operation that failed up to
// the place that handles it; 0 means no fault.
using FaultCode = std::int16_t;

namespace fault {
constexpr FaultCode kNone = 0;
constexpr FaultCode kIllegalFunctionCall = 5;
constexpr FaultCode kOverflow = 6;
constexpr FaultCode kOutOfMemory = 7;
constexpr FaultCode kDivisionByZero = 11;
constexpr FaultCode kOutOfStringSpace = 14;
constexpr FaultCode kDeviceIoError = 57;
constexpr FaultCode kDiskFull = 61;
constexpr FaultCode kInputPastEnd = 62;
constexpr FaultCode kTooManyFiles = 67;
constexpr FaultCode kPermissionDenied = 70;
constexpr FaultCode kPathFileAccessError = 75;
constexpr FaultCode kPathNotFound = 76;
}  // namespace fault

// The text of a code in the message table; nullptr for a code the table lacks.
const char* FaultName(FaultCode code);

// Codes 6, 11 and 5 abandon only the faulting statement; every other code
// ends the program on the fatal path.
constexpr bool IsSkippedFault(FaultCode code) {
  return code == fault::kOverflow || code == fault::kDivisionByZero ||
         code == fault::kIllegalFunctionCall;
}

}  // namespace velta
