// The standard streams of a Windows program: raw bytes through the handles,
// a console shown as Unicode, and the console's virtual-terminal mode for
// colours.
#include <windows.h>

#include <cerrno>
#include <cstddef>

#include "runtime/console/ConsoleCallsWindows.h"
#include "runtime/console/StandardStreams.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#ifndef DISABLE_NEWLINE_AUTO_RETURN
#define DISABLE_NEWLINE_AUTO_RETURN 0x0008
#endif

namespace velta {

namespace {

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
      if (!Calls().Write(handle, wide + done, static_cast<DWORD>(count - done), written) ||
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
  if (output == INVALID_HANDLE_VALUE || !Calls().GetMode(output, mode)) return ConsoleStyle::Stream;
  TheConsole().output = output;
  TheConsole().originalOutputMode = mode;
  // Wrapping waits for the next character past the last column, as on a terminal.
  const DWORD wanted = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT |
                       ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
  if (!Calls().SetMode(output, wanted) &&
      !Calls().SetMode(output, wanted & ~static_cast<DWORD>(DISABLE_NEWLINE_AUTO_RETURN))) {
    return ConsoleStyle::TerminalPlain;
  }
  TheConsole().outputModeChanged = true;
  return ConsoleStyle::Terminal;
}

// Handles need no placeholder on Windows: a stream that is missing fails its
// reads and writes by itself, and no file the program opens can take its place.
void PrepareStandardStreams() {}

}  // namespace velta
