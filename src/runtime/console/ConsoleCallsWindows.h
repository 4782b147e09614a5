#pragma once
// The Windows console as its backend files call it. The calls go through one
// interface so that a test can stand in for a console it cannot drive (wine's
// console takes no keys from a test), with key events in and the modes, the
// text and the end of the process out.
#include <windows.h>

namespace velta {

class ConsoleCalls {
 public:
  enum class Input { Record, Woken, Failed };

  virtual ~ConsoleCalls() = default;
  virtual HANDLE StandardHandle(DWORD which) = 0;
  virtual bool GetMode(HANDLE console, DWORD& mode) = 0;
  virtual bool SetMode(HANDLE console, DWORD mode) = 0;
  virtual bool Write(HANDLE console, const wchar_t* text, DWORD count, DWORD& written) = 0;
  // Waits for the next input record of the console, or until `wake` (when not
  // null) is set.
  virtual Input NextRecord(HANDLE console, HANDLE wake, INPUT_RECORD& record) = 0;
  virtual void FlushInput(HANDLE console) = 0;
  // The columns of the screen buffer; 0 when it cannot tell.
  virtual int Width(HANDLE console) = 0;
  [[noreturn]] virtual void EndProcess(int status) = 0;
};

// The calls in use are the real console's until a test hands in its own; the
// backend then starts afresh, knowing no console yet, with no hold in force.
// The line reader's events are the input's own (InputEvents).
void UseConsoleCalls(ConsoleCalls& calls);
ConsoleCalls& Calls();

// The console as the backend files and the control handler, which runs on a
// thread of its own, see it. Handles and original modes are set before the
// handler is installed.
struct WindowsConsole {
  HANDLE input = nullptr;  // standard input, when it is a console
  HANDLE output = nullptr;  // standard output, when it is a console
  DWORD originalInputMode = 0;
  DWORD originalOutputMode = 0;
  bool outputModeChanged = false;
  HANDLE mainThread = nullptr;  // for cancelling a blocked stream read
  HANDLE breakEvent = nullptr;  // wakes a keyboard read
  volatile LONG rawMode = 0;
};
WindowsConsole& TheConsole();

// A standard stream's handle (or a C runtime descriptor's, beyond the three);
// INVALID_HANDLE_VALUE for none.
HANDLE StreamHandle(int stream);
bool IsConsole(HANDLE handle);

}  // namespace velta
