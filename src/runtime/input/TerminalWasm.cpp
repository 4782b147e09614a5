#include "runtime/console/ConsoleOut.h"
#include "runtime/console/HostWasm.h"
#include "runtime/input/Terminal.h"

// The terminal seam on the page's widget. Under node there is no terminal to
// read keys from: the lines come from standard input, a terminal in its own
// line mode included.
namespace velta {

namespace {
bool terminalOpen = false;
}  // namespace

bool OpenTerminalInput() {
  terminalOpen = OnPage();
  return terminalOpen;
}

bool TerminalInputOpen() { return terminalOpen; }

// The page's widget has no settings for its special keys: the usual bytes.
TerminalKeys TerminalSpecialKeys() { return {}; }

// The widget hands over every key as it is typed, and echoes nothing itself.
void EnterRawMode() {}
void LeaveRawMode() {}

// A Ctrl-C comes as its byte: the page has no signals to interrupt a wait.
// The widget hands over a key's bytes, and a whole paste, in one piece, so the
// rest of a key (an escape sequence's tail, the LF after a CR) is queued
// already or is not coming: a wait with a limit ends at once, and an Enter
// starts the search without waiting out the key gap.
TerminalInput NextTerminalByte(int timeoutMs, bool, unsigned char& byte) {
  const int key = velta_page_next_key(timeoutMs < 0 ? -1 : 0);
  if (key < 0) return TerminalInput::Timeout;
  byte = static_cast<unsigned char>(key);
  return TerminalInput::Byte;
}

// The widget's columns, as a terminal's window size tells a native program;
// the page sets them to fit the screen.
int TerminalWidth() { return terminalOpen ? velta_page_width() : ConsoleOut::kWidth; }

void DiscardPendingInput() {
  if (terminalOpen) velta_page_discard_keys();
}

void PauseFor(int milliseconds) {
  if (terminalOpen) velta_page_pause(milliseconds);
}

// Under node a read of standard input waits by itself, and no break comes.
bool WaitForStreamInput(int) { return true; }

// The widget and node's input never hang up.
bool TerminalHungUp() { return false; }

void WakeReadForBreak() {}
void ResetBreakWake() {}

// The widget keeps no mode of its own to give back.
void RestoreTerminal() {}
void ResumeTerminal() {}
void ReleaseTerminal() {}

}  // namespace velta
