#pragma once
// A forked child with pipes for its standard streams that runs a body of the
// test's own: the program's code called in-process, or the steps before
// ExecProgram (lowered limits, dropped privileges, a closed stream). RunProgram
// with the body in the child and no program of its own.
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>

#include "TestSupport.h"  // RunProgram; ExecProgram, to start the built program in the child

namespace velta::test {

using ChildOptions = ProgramOptions;
using ChildResult = ProgramResult;

inline ProgramOptions WithInput(std::string input) {
  ProgramOptions options;
  options.input = std::move(input);
  return options;
}

// A descriptor to read the bytes from, after which a read fails with
// ECONNRESET, at once and without waiting: a stream socket whose peer went
// away with bytes of its own left unread.
inline int ReadEndFailingAfter(const std::string& bytes) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return -1;
  const bool sent = write(ends[0], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                    write(ends[1], "x", 1) == 1;
  close(ends[0]);
  if (!sent) {
    close(ends[1]);
    return -1;
  }
  return ends[1];
}

// Runs body in a forked child whose fds 0, 1 and 2 are pipes; a body that
// returns ends the child with status 0. SIGPIPE is back at its default in the
// child.
inline ProgramResult RunChild(const std::function<void()>& body, ProgramOptions options = {}) {
  options.inChild = body;
  return RunProgram("", options);
}

}  // namespace velta::test
