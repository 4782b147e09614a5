#pragma once
#include "runtime/FaultCodes.h"

// The handler for faults raised outside every ParsePrimary, and the console's
// own failure on the fatal path.
namespace velta {

class ConsoleOut;

// Installs the handler: it writes the fatal line to the console given here,
// which is also the one the program ends on. From then on an allocation that
// fails is fault 7, and a write that the console's device refuses is fault 57,
// both on the fatal path.
void InstallProgramFaultHandler(ConsoleOut* console);

// Codes 6, 11 and 5 abandon only the faulting statement: the call returns and
// the caller goes on with its next statement. Every other code writes
// "Fatal error <code>" and ends the program with status 1. Standard error
// then gets the fault in words, one line: "velta: fatal error <code>:
// <reason>", on a terminal before the end's attribute reset. `cause`, where
// the code alone does not say it, is the host's error in a few words
// ("permission denied" for velta.txt), a static text; without it the usual
// cause stands. With a cause, 62 is a read of standard input that failed
// rather than its end.
void ProgramFaultHandler(FaultCode code, const char* cause = nullptr);

// A write to the console failed: fault 57, reported on standard error, since
// the console takes nothing more. When it failed while the fatal line of a
// fault was being written, that fault's line in words comes first, on a
// terminal too. A terminal whose write fails with EIO has hung up instead.
[[noreturn]] void ConsoleDeviceFault();

}  // namespace velta
