// The Windows console: standard streams as raw bytes, the console's own modes
// for colours and keys, and the console control events for the break and the
// closed window. Every console call goes through ConsoleCalls, which a test
// can replace.
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <optional>

#include "runtime/console/ConsoleCallsWindows.h"
#include "runtime/console/ConsoleOut.h"
#include "runtime/console/KeyEvents.h"
#include "runtime/console/LineEditor.h"
#include "runtime/console/LineInput.h"
#include "runtime/console/StandardStreams.h"
#include "runtime/console/Terminal.h"
#include "runtime/process/EndSignals.h"
#include "runtime/process/ProgramEnd.h"
#include "runtime/process/StopSignals.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#ifndef DISABLE_NEWLINE_AUTO_RETURN
#define DISABLE_NEWLINE_AUTO_RETURN 0x0008
#endif

namespace velta {

namespace {

constexpr int kExitHangUp = 129;  // as a hang-up ends the program on POSIX
constexpr unsigned char kCtrlC = 0x03;

// The console as the control handler, which runs on a thread of its own, sees
// it. Handles and original modes are set before the handler is installed.
struct ConsoleState {
  HANDLE input = nullptr;  // standard input, when it is a console
  HANDLE output = nullptr;  // standard output, when it is a console
  DWORD originalInputMode = 0;
  DWORD originalOutputMode = 0;
  bool outputModeChanged = false;
  bool keyboardLine = false;  // the line editor reads the lines
  HANDLE mainThread = nullptr;  // for cancelling a blocked stream read
  HANDLE breakEvent = nullptr;  // wakes a keyboard read
  volatile LONG rawMode = 0;
  volatile LONG readingLine = 0;
  volatile LONG breakRequested = 0;
  // Who may touch the console's buffer and the report: the count of the main
  // thread's busy sections and EndSignalHolds, with kEndWanted set once the
  // handler's thread waits to end the program, which keeps the main thread
  // from entering a new one; kEnding once the handler has it. Nobody gives it
  // back.
  volatile LONG claim = 0;
};
constexpr LONG kEndWanted = 0x40000000;
constexpr LONG kEnding = -1;
ConsoleState consoleState;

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
    std::_Exit(status);
  }
};
RealConsole realConsole;
ConsoleCalls* consoleCalls = &realConsole;

HANDLE StreamHandle(int stream) {
  static constexpr DWORD kStandard[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  if (stream < 0) return INVALID_HANDLE_VALUE;
  // Beyond the three standard streams, a descriptor of the C runtime (a test's
  // pipe), whose handle the runtime gives out as an integer.
  const HANDLE handle =
      stream <= 2
          ? consoleCalls->StandardHandle(kStandard[stream])
          : reinterpret_cast<HANDLE>(::_get_osfhandle(stream));  // NOLINT(performance-no-int-to-ptr)
  return handle == nullptr ? INVALID_HANDLE_VALUE : handle;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && consoleCalls->GetMode(handle, mode);
}

// The console shows Unicode: the UTF-8 that ConsoleOut makes of code page 437
// goes to it as UTF-16, whatever the console's code page.
bool WriteConsoleUtf8(HANDLE handle, const char* data, std::size_t size) {
  wchar_t wide[2048];
  while (size > 0) {
    // A piece that ends on a character boundary.
    std::size_t piece = size < 2048 ? size : 2048;
    while (piece < size && piece > 0 && (static_cast<unsigned char>(data[piece]) & 0xC0) == 0x80) {
      --piece;
    }
    const int count = ::MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(piece), wide, 2048);
    if (count <= 0) return false;
    for (int done = 0; done < count;) {
      DWORD written = 0;
      if (!consoleCalls->Write(handle, wide + done, static_cast<DWORD>(count - done), written) ||
          written == 0) {
        return false;
      }
      done += static_cast<int>(written);
    }
    data += piece;
    size -= piece;
  }
  return true;
}

// Safe on the control handler's thread: setting the mode only.
void RestoreInputMode() {
  if (::InterlockedExchange(&consoleState.rawMode, 0) == 0) return;
  consoleCalls->SetMode(consoleState.input, consoleState.originalInputMode);
}

void RestoreConsole() {
  RestoreInputMode();
  if (consoleState.outputModeChanged)
    consoleCalls->SetMode(consoleState.output, consoleState.originalOutputMode);
}

// Key events one at a time: no line input, no echo, Ctrl-C as a key.
void EnterRawMode() {
  DWORD raw = consoleState.originalInputMode;
  raw &= ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                             ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT);
  consoleState.rawMode = 1;
  consoleCalls->SetMode(consoleState.input, raw);
}

// Ends the program from the control handler: once the main thread has left
// the console's buffer and the report, everything the console holds is written
// out (the attributes reset), then the console gets its modes back, the
// virtual-terminal mode last. The wait stays within the few seconds that the
// system gives a closing console's program; a write that takes longer keeps
// the buffer, which it is still sending.
[[noreturn]] void EndFromHandler(int status) {
  ::InterlockedOr(&consoleState.claim, kEndWanted);
  bool claimed = false;
  for (int tries = 0; tries < 400 && !claimed; ++tries) {
    claimed = ::InterlockedCompareExchange(&consoleState.claim, kEnding, kEndWanted) == kEndWanted;
    if (!claimed) ::Sleep(10);
  }
  ConsoleOut* console = ProgramConsole();
  if (claimed && console != nullptr) console->FinishOnSignal();
  RestoreConsole();
  consoleCalls->EndProcess(status);
  std::_Exit(status);  // not reached: a virtual call does not carry [[noreturn]]
}

BOOL WINAPI OnConsoleControl(DWORD event) { return HandleConsoleControl(event); }

}  // namespace

BOOL HandleConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (consoleState.readingLine != 0) {
        // The read comes back and the reader ends the line with a Break. A
        // stream read is cancelled until the reader has left it.
        consoleState.breakRequested = 1;
        if (consoleState.breakEvent != nullptr) ::SetEvent(consoleState.breakEvent);
        for (int tries = 0; tries < 200 && consoleState.readingLine != 0; ++tries) {
          if (consoleState.mainThread != nullptr) ::CancelSynchronousIo(consoleState.mainThread);
          ::Sleep(10);
        }
        return TRUE;
      }
      EndFromHandler(kExitBreak);
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // As at a hang-up: what was echoed is written out, the files close with
      // the process.
      EndFromHandler(kExitHangUp);
    default:
      return FALSE;
  }
}

// The console's control events stand for the terminating signals here: they
// end the program from the handler's thread, so no end ever waits for the
// main thread, and a stop does not exist.
ReadingLine::ReadingLine() {
  consoleState.breakRequested = 0;
  if (consoleState.breakEvent != nullptr) ::ResetEvent(consoleState.breakEvent);
  consoleState.readingLine = 1;
}
ReadingLine::~ReadingLine() { consoleState.readingLine = 0; }
bool BreakRequested() { return consoleState.breakRequested != 0; }

// On the main thread. Once the program is ending on the handler's thread,
// nothing more is begun: the process is about to go. A section inside one
// already begun goes on, so that the outermost can end.
void EnterConsoleBusy() {
  for (;;) {
    const LONG claim = consoleState.claim;
    if (claim == kEnding || claim == kEndWanted) {
      for (;;) ::Sleep(INFINITE);
    }
    if (::InterlockedCompareExchange(&consoleState.claim, claim + 1, claim) == claim) return;
  }
}
void LeaveConsoleBusy() { ::InterlockedDecrement(&consoleState.claim); }

EndSignalHold::EndSignalHold() { EnterConsoleBusy(); }
EndSignalHold::~EndSignalHold() { LeaveConsoleBusy(); }
int PendingEndSignal() { return 0; }
void ActOnPendingEndSignal() {}
void ActOnPendingStop() {}
void EndBySignal(int signal) {
  GiveTerminalBack();
  std::_Exit(128 + signal);
}

void UseConsoleCalls(ConsoleCalls& calls) {
  consoleCalls = &calls;
  consoleState = ConsoleState{};
}

namespace {

int ConsoleWidth() {
  const int width = consoleCalls->Width(consoleState.output);
  return width > 0 ? width : ConsoleOut::kWidth;
}

// The next key event, or a Ctrl-C when a break came from elsewhere; false when
// the console is gone.
bool NextKeyEvent(ConsoleKeyEvent& event) {
  for (;;) {
    INPUT_RECORD record{};
    const ConsoleCalls::Input got =
        consoleCalls->NextRecord(consoleState.input, consoleState.breakEvent, record);
    if (got == ConsoleCalls::Input::Woken || BreakRequested()) {
      event = ConsoleKeyEvent{};
      event.character = kCtrlC;
      return true;
    }
    if (got == ConsoleCalls::Input::Failed) return false;
    if (record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    event.keyDown = key.bKeyDown != 0;
    event.repeatCount = key.wRepeatCount;
    event.virtualKey = key.wVirtualKeyCode;
    event.character = static_cast<char16_t>(key.uChar.UnicodeChar);
    event.controlKeys = key.dwControlKeyState;
    return true;
  }
}

// Lines typed on the console, its key events fed to the line editor as the
// bytes a terminal would send for them.
class KeyboardLineReader final : public ConsoleIn {
 public:
  LineStatus ReadLine(ConsoleOut& out, std::string& line) override {
    ReadingLine reading;
    editor_.Begin(out.LineSoFar(), ConsoleWidth(), out.Style() == ConsoleStyle::Terminal);
    translator_ = KeyEventTranslator{};
    EnterRawMode();
    out.Flush();  // the prompt shows once keys are taken
    LineStatus status = LineStatus::EndOfInput;
    ConsoleKeyEvent event;
    // Suspend and Quit are never typed on a console.
    for (bool done = false; !done && NextKeyEvent(event);) {
      if (const std::optional<LineStatus> end =
              LineEndOf(FeedKeyEvent(editor_, out, translator_, event))) {
        status = *end;
        done = true;
      }
      out.Flush();
    }
    RestoreInputMode();
    if (status == LineStatus::Complete) {
      line.assign(editor_.Line());
      out.WriteLineEnd();
    }
    return status;
  }

 private:
  LineEditor editor_;
  KeyEventTranslator translator_;
};

// Lines from a pipe, a file or a console in its own line mode.
class StreamInput final : public ConsoleIn {
 public:
  StreamInput() : stream_(kStandardInput) {
    stream_.SetInputWait([](int) { return !BreakRequested(); });
  }

  LineStatus ReadLine(ConsoleOut& out, std::string& line) override {
    LineStatus status;
    {
      ReadingLine reading;
      status = stream_.ReadLine(out, line);
    }
    if (status == LineStatus::Complete && BreakRequested()) return LineStatus::Break;
    return status;
  }

 private:
  StreamLineReader stream_;
};

// After "*Break*" on the console: the key wait that lets the text be read.
void WaitForKey(ConsoleOut& out) {
  out.WriteLineEnd();
  out.WriteText("Hit any key to return to system");
  EnterRawMode();
  out.Flush();
  ::Sleep(500);
  // Only a key pressed after the pause ends the wait.
  consoleCalls->FlushInput(consoleState.input);
  for (;;) {
    INPUT_RECORD record{};
    if (consoleCalls->NextRecord(consoleState.input, nullptr, record) != ConsoleCalls::Input::Record)
      break;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
  }
  RestoreInputMode();
  out.WriteLineEnd();
}

}  // namespace

std::ptrdiff_t ReadStandardStream(int stream, char* buffer, std::size_t size) {
  const HANDLE handle = StreamHandle(stream);
  if (handle == INVALID_HANDLE_VALUE) return 0;  // no stream: at its end
  const DWORD asked = size < 0x40000000 ? static_cast<DWORD>(size) : 0x40000000;
  DWORD got = 0;
  if (::ReadFile(handle, buffer, asked, &got, nullptr)) return static_cast<std::ptrdiff_t>(got);
  switch (::GetLastError()) {
    case ERROR_BROKEN_PIPE:  // the writer has gone
    case ERROR_HANDLE_EOF:
      return 0;
    case ERROR_OPERATION_ABORTED:  // cancelled by a break
      errno = EINTR;
      return -1;
    default:
      errno = EIO;
      return -1;
  }
}

bool StandardStreamWouldWait(int stream) {
  const HANDLE handle = StreamHandle(stream);
  if (handle == INVALID_HANDLE_VALUE) return false;
  switch (::GetFileType(handle)) {
    case FILE_TYPE_PIPE: {
      // A pipe whose writer has gone fails to peek: its read ends at once.
      DWORD available = 0;
      return ::PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) && available == 0;
    }
    case FILE_TYPE_CHAR:
      return IsConsole(handle);
    default:
      return false;
  }
}

bool WriteStandardStream(int stream, const char* data, std::size_t size) {
  const HANDLE handle = StreamHandle(stream);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  if (IsConsole(handle)) {
    if (WriteConsoleUtf8(handle, data, size)) return true;
    errno = EIO;
    return false;
  }
  while (size > 0) {
    const DWORD asked = size < 0x40000000 ? static_cast<DWORD>(size) : 0x40000000;
    DWORD written = 0;
    if (!::WriteFile(handle, data, asked, &written, nullptr) || written == 0) {
      // As POSIX would say it, for whoever reports the failure.
      switch (::GetLastError()) {
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:  // the reader has gone
          errno = EPIPE;
          break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
          errno = ENOSPC;
          break;
        default:
          errno = EIO;
      }
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

// A console gets colours whatever TERM says, through its virtual-terminal mode;
// one that lacks the mode is written without escape sequences.
ConsoleStyle DetectConsoleStyle() {
  const HANDLE output = StreamHandle(kStandardOutput);
  DWORD mode = 0;
  if (output == INVALID_HANDLE_VALUE || !consoleCalls->GetMode(output, mode))
    return ConsoleStyle::Stream;
  consoleState.output = output;
  consoleState.originalOutputMode = mode;
  // Wrapping waits for the next character past the last column, as on a terminal.
  const DWORD wanted = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT |
                       ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
  if (!consoleCalls->SetMode(output, wanted) &&
      !consoleCalls->SetMode(output, wanted & ~static_cast<DWORD>(DISABLE_NEWLINE_AUTO_RETURN))) {
    return ConsoleStyle::TerminalPlain;
  }
  consoleState.outputModeChanged = true;
  SetTerminalRestore(RestoreConsole);
  return ConsoleStyle::Terminal;
}

// Handles need no placeholder on Windows: a stream that is missing fails its
// reads and writes by itself, and no file the program opens can take its place.
void PrepareStandardStreams() {}

ConsoleIn& OpenProgramInput(ConsoleOut& console) {
  const HANDLE input = StreamHandle(kStandardInput);
  DWORD mode = 0;
  if (input != INVALID_HANDLE_VALUE && consoleCalls->GetMode(input, mode)) {
    consoleState.input = input;
    consoleState.originalInputMode = mode;
    SetTerminalRestore(RestoreConsole);
  }
  consoleState.mainThread = ::OpenThread(THREAD_TERMINATE, FALSE, ::GetCurrentThreadId());
  consoleState.breakEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  if (consoleState.input != nullptr && console.IsTerminal()) {
    static KeyboardLineReader keyboard;
    consoleState.keyboardLine = true;
    return keyboard;
  }
  static StreamInput stream;
  return stream;
}

void BreakProgram(ConsoleOut& console) {
  // Keys typed ahead of the Ctrl-C go with it.
  if (consoleState.input != nullptr) consoleCalls->FlushInput(consoleState.input);
  console.WriteRaw("*Break*");
  if (consoleState.keyboardLine) WaitForKey(console);
  EndProgram(kExitBreak);
}

}  // namespace velta
