#pragma once
#include <cstddef>

// The standard streams as the platform gives them: raw bytes in and out, what
// kind of device standard output is, and the streams made safe at start.
namespace velta {

// The standard streams by number, as the platform's descriptors count them.
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// Bytes from a standard stream exactly as they come, no line end translated:
// the count read, 0 at end of input, or -1 with errno set; EINTR means that a
// break interrupted the read, so the caller looks at the break before reading on.
std::ptrdiff_t ReadStandardStream(int stream, char* buffer, std::size_t size);

// True when a read of the stream would wait for bytes to come: a terminal, a
// pipe or a socket with nothing in it yet. A file, the end of input and a
// failing stream do not wait.
bool StandardStreamWouldWait(int stream);

// Writes every byte to a standard stream, untranslated; false, with errno set,
// when the device refuses them.
bool WriteStandardStream(int stream, const char* data, std::size_t size);

// Stream: raw bytes, nothing for colours or clearing. Terminal: escape sequences
// and code page 437 shown as UTF-8. TerminalPlain: a terminal that takes no
// escape sequences (TERM unset, empty or dumb).
enum class ConsoleStyle { Stream, Terminal, TerminalPlain };

// Chooses the style for standard output: on POSIX from isatty and TERM, on
// Windows from whether it is a console and takes virtual-terminal sequences
// (which it is then switched to, until RestoreTerminal).
ConsoleStyle DetectConsoleStyle();

// Descriptors 0, 1 and 2 are kept occupied, so that no file the program opens
// can take the place of a console stream that was closed at start.
void PrepareStandardStreams();

}  // namespace velta
