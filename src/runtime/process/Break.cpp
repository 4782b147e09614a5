/*
 * Ends the program on Ctrl-C, writing the break mark to the console first.
 */
#include "runtime/process/Break.h"

#include "runtime/console/ConsoleOut.h"
#include "runtime/input/ProgramInput.h"
#include "runtime/input/Terminal.h"
#include "runtime/process/EndSignals.h"
#include "runtime/process/ProgramEnd.h"

namespace velta {

void BreakProgram(ConsoleOut& console) {
  DiscardPendingInput();
  console.WriteRaw("*Break*");
  // Stands before the wait, so a break by SIGINT asks for no key.
  EndIfBreakCameAsSignal();
  if (ReadsTheKeyboard()) WaitForKey(console);
  EndProgram(kExitBreak);
}

}  // namespace velta
