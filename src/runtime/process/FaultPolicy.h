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
// <reason>", on a terminal before the end's attribute reset.
void ProgramFaultHandler(FaultCode code);

// Standard input failed to be read with the host's `error` (a directory, a
// device error): the fatal path with code 62, as for an input that ended, but
// named as a read error with the host's reason.
[[noreturn]] void InputReadFault(int error);

// Why the next fatal fault happens, where its code alone does not say it: the
// host's error on velta.txt ("permission denied"). A static text; nullptr
// forgets it.
void NoteFaultCause(const char* cause);

// A write to the console failed: fault 57, reported on standard error, since
// the console takes nothing more. When it failed while the fatal line of a
// fault was being written, that fault's line in words comes first, on a
// terminal too. A terminal whose write fails with EIO has hung up instead.
[[noreturn]] void ConsoleDeviceFault();

}  // namespace velta
