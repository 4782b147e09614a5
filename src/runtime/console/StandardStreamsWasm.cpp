#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "runtime/console/HostWasm.h"
#include "runtime/console/StandardStreams.h"
// Off the page the streams are the runtime's POSIX descriptors.
#include "runtime/console/WriteDescriptorPosix.h"

namespace velta {

std::ptrdiff_t ReadStandardStream(int stream, char* buffer, std::size_t size) {
  return ::read(stream, buffer, size);
}

// The runtime's streams cannot be asked whether bytes are waiting: every
// read is taken as one that may wait.
bool StandardStreamWouldWait(int) { return true; }

// On the page both output streams are the terminal, as on a console.
bool WriteStandardStream(int stream, const char* data, std::size_t size) {
  if (OnPage() && (stream == kStandardOutput || stream == kStandardError)) {
    velta_page_write(stream, data, size);
    return true;
  }
  return WriteDescriptor(stream, data, size);
}

// The page is a colour terminal whatever its environment says. Under node the
// host's streams are asked, since the runtime holds every standard stream for
// a terminal.
ConsoleStyle DetectConsoleStyle() {
  if (OnPage()) return ConsoleStyle::Terminal;
  if (velta_host_isatty(kStandardOutput) == 0) return ConsoleStyle::Stream;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
    return ConsoleStyle::TerminalPlain;
  }
  return ConsoleStyle::Terminal;
}

// The host keeps descriptors 0 to 2 for its own streams; nothing can take them.
void PrepareStandardStreams() {}

}  // namespace velta
