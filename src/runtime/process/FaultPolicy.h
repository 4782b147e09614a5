#pragma once
#include "runtime/FaultCodes.h"

namespace velta {

class ConsoleOut;

// The handler for faults raised outside every ParsePrimary. It writes the fatal
// line to the console given here, which is also the one the program ends on.
// From then on an allocation that fails is fault 7 on the fatal path.
void InstallProgramFaultHandler(ConsoleOut* console);

// Codes 6, 11 and 5 abandon only the faulting statement: the call returns and
// the caller goes on with its next statement. Every other code writes
// "Fatal error <code>" and ends the program with status 1.
void ProgramFaultHandler(FaultCode code);

}  // namespace velta
