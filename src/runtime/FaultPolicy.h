#pragma once
#include <cstdint>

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

class ConsoleOut;

// The handler for faults raised outside every ParsePrimary. It writes the fatal
// line to the console given here, which is also the one the program ends on.
// From then on an allocation that fails is fault 7 on the fatal path.
void InstallProgramFaultHandler(ConsoleOut* console);

// Codes 6, 11 and 5 abandon only the faulting statement: the call returns and
// the caller goes on with its next statement. Every other code writes
// "Fatal error <code>" and ends the program with status 1.
void ProgramFaultHandler(FaultCode code);

// True for the codes that ProgramFaultHandler skips rather than ends on.
constexpr bool IsSkippedFault(FaultCode code) {
  return code == fault::kOverflow || code == fault::kDivisionByZero ||
         code == fault::kIllegalFunctionCall;
}

}  // namespace velta
