/*
 * Passes the backend's console calls to the Windows API through one replaceable object.
 * UseConsoleCalls swaps that object and clears the console state kept beside it in the same step.
 * StreamHandle and IsConsole go through the object too, so a replacement also decides which
 * standard streams count as consoles.
 */
#include "runtime/console/ConsoleCallsWindows.h"

#include <io.h>

#include <cstdlib>

#include "runtime/Hold.h"

namespace velta {

namespace {

class RealConsole final : public ConsoleCalls {
 public:
  HANDLE StandardHandle(DWORD which) override { return ::GetStdHandle(which); }
  bool GetMode(HANDLE console, DWORD& mode) override { return ::GetConsoleMode(console, &mode) != 0; }
  bool SetMode(HANDLE console, DWORD mode) override { return ::SetConsoleMode(console, mode) != 0; }
  bool Write(HANDLE console, const wchar_t* text, DWORD count, DWORD& written) override {
    return ::WriteConsoleW(console, text, count, &written, nullptr) != 0;
  }
  Input NextRecord(HANDLE console, HANDLE wake, INPUT_RECORD& record) override {
    const HANDLE waits[2] = {console, wake};
    // With both handles signalled the wait reports the lower index, so pending input is delivered
    // before the wake. A null wake leaves only the console to wait on.
    const DWORD woken = ::WaitForMultipleObjects(wake != nullptr ? 2 : 1, waits, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0 + 1) return Input::Woken;
    DWORD got = 0;
    if (woken != WAIT_OBJECT_0 || !::ReadConsoleInputW(console, &record, 1, &got)) return Input::Failed;
    if (got == 0) record.EventType = 0;  // the wait ended with nothing to read
    return Input::Record;
  }
  void FlushInput(HANDLE console) override { ::FlushConsoleInputBuffer(console); }
  int Width(HANDLE console) override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    return ::GetConsoleScreenBufferInfo(console, &info) ? info.dwSize.X : 0;
  }
  [[noreturn]] void EndProcess(int status) override {
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    // Reached only if TerminateProcess returns; it keeps the [[noreturn]] promise without running
    // exit handlers.
    std::_Exit(status);
  }
};
RealConsole realConsole;
ConsoleCalls* consoleCalls = &realConsole;
WindowsConsole theConsole;

}  // namespace

void UseConsoleCalls(ConsoleCalls& calls) {
  consoleCalls = &calls;
  theConsole = WindowsConsole{};
  ResetHold();
}

ConsoleCalls& Calls() { return *consoleCalls; }
WindowsConsole& TheConsole() { return theConsole; }

HANDLE StreamHandle(int stream) {
  static constexpr DWORD kStandard[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  if (stream < 0) return INVALID_HANDLE_VALUE;
  // Beyond the three standard streams, a descriptor of the C runtime (a test's
  // pipe), whose handle the runtime gives out as an integer.
  const HANDLE handle =
      stream <= 2
          ? consoleCalls->StandardHandle(kStandard[stream])
          : reinterpret_cast<HANDLE>(::_get_osfhandle(stream));  // NOLINT(performance-no-int-to-ptr)
  // GetStdHandle gives null when the process has no such stream; folding it in leaves one value to
  // test for.
  return handle == nullptr ? INVALID_HANDLE_VALUE : handle;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  // GetConsoleMode fails on a file or a pipe, so a redirected stream gives false here.
  return handle != INVALID_HANDLE_VALUE && consoleCalls->GetMode(handle, mode);
}

}  // namespace velta
