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
// "Fatal error <code>" and ends the program with status 1. When the console
// is not a terminal, standard error then gets the fault in words, one line:
// "velta: fatal error <code>: <reason>".
void ProgramFaultHandler(FaultCode code);

// Why the next fatal fault happens, where its code alone does not say it: the
// host's error on velta.txt ("permission denied"). A static text; nullptr
// forgets it.
void NoteFaultCause(const char* cause);

// The console failed while the fatal line of a fault was being written: that
// fault's line in words goes to standard error first, on a terminal too.
void WriteInterruptedFatalFault();

}  // namespace velta
