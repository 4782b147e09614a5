/*
 * Flushes the registered console, if there is one, and gives the terminal back, for good at an end
 * or for a while at a stop.
 */
#include "runtime/process/ProgramEnd.h"

#include <csignal>
#include <cstdlib>

#include "runtime/console/ConsoleOut.h"
#include "runtime/input/Terminal.h"

namespace velta {

namespace {
ConsoleOut* programConsole = nullptr;
volatile std::sig_atomic_t ending = 0;  // read by the stop's handler
}  // namespace

void SetProgramConsole(ConsoleOut* console) { programConsole = console; }
ConsoleOut* ProgramConsole() { return programConsole; }

void GiveTerminalBack(bool lineEnd) {
  ending = 1;
  ReleaseTerminal();
  if (programConsole != nullptr) programConsole->FinishOnSignal(lineEnd);
}

// Leaves `ending` unset, unlike GiveTerminalBack, so a later EndProgram still finishes the
// console.
void LendTerminal() {
  RestoreTerminal();
  if (programConsole != nullptr) programConsole->FinishOnSignal();
}

void EndProgram(int status) {
  if (ending == 0) {
    // Set before Finish, so a fault during the flush that re-enters here skips a second one.
    ending = 1;
    if (programConsole != nullptr) programConsole->Finish();
  }
  ReleaseTerminal();
  std::_Exit(status);
}

bool EndBegun() { return ending != 0; }

}  // namespace velta
