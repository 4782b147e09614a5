#include "runtime/Terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include "runtime/ConsoleOut.h"
#include "runtime/LineInput.h"
#include "runtime/ProgramEnd.h"

namespace velta {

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

ConsoleIn& OpenProgramInput(ConsoleOut&) {
  static StreamLineReader reader(STDIN_FILENO);
  return reader;
}

void BreakProgram(ConsoleOut& console) {
  console.WriteRaw("*Break*");
  EndProgram(kExitBreak);
}

}  // namespace velta
