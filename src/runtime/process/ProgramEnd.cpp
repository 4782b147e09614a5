#include "runtime/process/ProgramEnd.h"

#include <cstdlib>

#include "runtime/console/ConsoleOut.h"
#include "runtime/input/Terminal.h"

namespace velta {

namespace {
ConsoleOut* programConsole = nullptr;
bool ending = false;
}  // namespace

void SetProgramConsole(ConsoleOut* console) { programConsole = console; }
ConsoleOut* ProgramConsole() { return programConsole; }

void GiveTerminalBack(bool lineEnd) {
  RestoreTerminal();
  if (programConsole != nullptr) programConsole->FinishOnSignal(lineEnd);
}

void EndProgram(int status) {
  if (!ending && programConsole != nullptr) {
    ending = true;
    programConsole->Finish();
  }
  RestoreTerminal();
  std::_Exit(status);
}

}  // namespace velta
