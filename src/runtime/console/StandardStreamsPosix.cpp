// The standard streams on POSIX: descriptors 0, 1 and 2.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/console/StandardStreams.h"
#include "runtime/console/WriteDescriptorPosix.h"

namespace velta {

std::ptrdiff_t ReadStandardStream(int stream, char* buffer, std::size_t size) {
  return ::read(stream, buffer, size);
}

bool StandardStreamWouldWait(int stream) {
  pollfd ready{stream, POLLIN, 0};
  int n;
  do {
    n = ::poll(&ready, 1, 0);
  } while (n < 0 && errno == EINTR);
  return n == 0;
}

bool WriteStandardStream(int stream, const char* data, std::size_t size) {
  return WriteDescriptor(stream, data, size);
}

ConsoleStyle DetectConsoleStyle() {
  if (!::isatty(STDOUT_FILENO)) return ConsoleStyle::Stream;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
    return ConsoleStyle::TerminalPlain;
  }
  return ConsoleStyle::Terminal;
}

void PrepareStandardStreams() {
  // A closed stream is held by /dev/null opened the wrong way round: reads end
  // at once and writes fail, as they would have on the closed descriptor.
  static constexpr int kModes[3] = {O_RDONLY, O_RDONLY, O_WRONLY};
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    const int opened = ::open("/dev/null", kModes[fd]);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace velta
