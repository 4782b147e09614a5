#pragma once
// A forked child with pipes for its standard streams that runs a body of the
// test's own: the program's code called in-process, or the steps before
// ExecProgram (lowered limits, dropped privileges, a closed stream). RunProgram
// with the body in the child and no program of its own.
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

// Runs body in a forked child whose fds 0, 1 and 2 are pipes; a body that
// returns ends the child with status 0. SIGPIPE is back at its default in the
// child.
inline ProgramResult RunChild(const std::function<void()>& body, ProgramOptions options = {}) {
  options.inChild = body;
  return RunProgram("", options);
}

}  // namespace velta::test
