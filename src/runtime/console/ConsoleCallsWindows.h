#pragma once
// The Windows console as the backend calls it. The calls go through one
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
// backend then starts afresh, knowing no console yet.
void UseConsoleCalls(ConsoleCalls& calls);

// A console control event (Ctrl-C, Ctrl-Break, the window closed, logoff,
// shutdown) as the backend takes it: TRUE when it is handled and the program
// goes on; an event that ends the program does not return.
BOOL HandleConsoleControl(DWORD event);

}  // namespace velta
