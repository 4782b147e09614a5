// The terminal on Windows: the console's input modes, its key events turned
// into the bytes a terminal would send for them, and the break's wake.
#include <windows.h>

#include <cstddef>

#include "runtime/console/ConsoleCallsWindows.h"
#include "runtime/console/ConsoleOut.h"
#include "runtime/console/StandardStreams.h"
#include "runtime/input/InputEvents.h"
#include "runtime/input/KeyEvents.h"
#include "runtime/input/Terminal.h"

namespace velta {

namespace {

// The key event being read, one press at a time.
KeyEventBytes pendingKeys;

// Safe on the control handler's thread: setting the mode only.
void RestoreInputMode() {
  if (::InterlockedExchange(&TheConsole().rawMode, 0) == 0) return;
  Calls().SetMode(TheConsole().input, TheConsole().originalInputMode);
}

}  // namespace

bool OpenTerminalInput() {
  WindowsConsole& console = TheConsole();
  const HANDLE input = StreamHandle(kStandardInput);
  DWORD mode = 0;
  if (input != INVALID_HANDLE_VALUE && Calls().GetMode(input, mode)) {
    console.input = input;
    console.originalInputMode = mode;
  }
  console.mainThread = ::OpenThread(THREAD_TERMINATE, FALSE, ::GetCurrentThreadId());
  console.breakEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return console.input != nullptr;
}

bool TerminalInputOpen() { return TheConsole().input != nullptr; }

// A console has no such settings: its keys are the usual ones, as the key
// events translate them.
TerminalKeys TerminalSpecialKeys() { return {}; }

// Key events one at a time: no line input, no echo, Ctrl-C as a key.
void EnterRawMode() {
  WindowsConsole& console = TheConsole();
  DWORD raw = console.originalInputMode;
  raw &= ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                             ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT);
  console.rawMode = 1;
  Calls().SetMode(console.input, raw);
  pendingKeys = KeyEventBytes{};  // a new line or key wait: nothing left of the last
}

void LeaveRawMode() { RestoreInputMode(); }

// A key event is whole: once a press's bytes are taken, a wait with a time
// limit (for the rest of a sequence) ends at once.
TerminalInput NextTerminalByte(int timeoutMs, bool lineEmpty, unsigned char& byte) {
  for (;;) {
    if (!pendingKeys.InPress() && timeoutMs >= 0) return TerminalInput::Timeout;
    if (pendingKeys.Next(lineEmpty, byte)) return TerminalInput::Byte;
    INPUT_RECORD record{};
    const ConsoleCalls::Input got =
        Calls().NextRecord(TheConsole().input, TheConsole().breakEvent, record);
    if (got == ConsoleCalls::Input::Woken || BreakRequested()) return TerminalInput::Interrupted;
    if (got == ConsoleCalls::Input::Failed) return TerminalInput::Gone;
    if (record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    ConsoleKeyEvent event;
    event.keyDown = key.bKeyDown != 0;
    event.repeatCount = key.wRepeatCount;
    event.virtualKey = key.wVirtualKeyCode;
    event.character = static_cast<char16_t>(key.uChar.UnicodeChar);
    event.controlKeys = key.dwControlKeyState;
    pendingKeys.Start(event);
    if (pendingKeys.Next(lineEmpty, byte)) return TerminalInput::Byte;
    if (event.keyDown) return TerminalInput::KeyWithoutBytes;
  }
}

// A closed console window is a control event, never a read that gives nothing.
bool TerminalHungUp() { return false; }

int TerminalWidth() {
  const int width = Calls().Width(TheConsole().output);
  return width > 0 ? width : ConsoleOut::kWidth;
}

void DiscardPendingInput() {
  if (TheConsole().input != nullptr) Calls().FlushInput(TheConsole().input);
}

void PauseFor(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

// A stream read is cancelled by the break itself (WakeReadForBreak).
bool WaitForStreamInput(int) { return !BreakRequested(); }

// On the control handler's thread: the key wait is woken, and a stream read
// cancelled until the reader has left it.
void WakeReadForBreak() {
  WindowsConsole& console = TheConsole();
  if (console.breakEvent != nullptr) ::SetEvent(console.breakEvent);
  for (int tries = 0; tries < 200 && ReadingLineNow(); ++tries) {
    if (console.mainThread != nullptr) ::CancelSynchronousIo(console.mainThread);
    ::Sleep(10);
  }
}

void ResetBreakWake() {
  if (TheConsole().breakEvent != nullptr) ::ResetEvent(TheConsole().breakEvent);
}

void RestoreTerminal() {
  RestoreInputMode();
  WindowsConsole& console = TheConsole();
  if (console.outputModeChanged) Calls().SetMode(console.output, console.originalOutputMode);
}

// A console has no stop to come back from.
void ResumeTerminal() {}
void ReleaseTerminal() { RestoreTerminal(); }

}  // namespace velta
