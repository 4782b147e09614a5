#include "runtime/FaultPolicy.h"

#include <new>

#include "runtime/ConsoleOut.h"
#include "runtime/ProgramEnd.h"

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

// No memory for a text (the line typed at the prompt) is fault 7, like no
// memory for the solution table. It takes the fatal path from inside the
// failed allocation: an exception could not be counted on, since throwing one
// needs memory too.
void NoMemory() { ProgramFaultHandler(fault::kOutOfMemory); }

}  // namespace

const char* FaultName(FaultCode code) {
  for (const FaultEntry& entry : kFaultTable) {
    if (entry.code == code) return entry.name;
  }
  return nullptr;
}

void InstallProgramFaultHandler(ConsoleOut* console) {
  SetProgramConsole(console);
  std::set_new_handler(NoMemory);
}

void ProgramFaultHandler(FaultCode code) {
  if (IsSkippedFault(code)) return;
  if (ConsoleOut* console = ProgramConsole()) {
    console->WriteText("Fatal error ");
    console->WriteNumber(code, NumberKind::Integer16);
    console->WriteLineEnd();
  }
  EndProgram(kExitFatal);
}

}  // namespace velta
