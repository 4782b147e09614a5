#pragma once
// A program started with CreateProcess and pipes for its standard streams, for
// the Windows runs that need more than RunProcess gives: no standard output at
// all, a reader that goes away, or a step of the test between the start and the
// input.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "TestSupport.h"

namespace velta::test {

struct ProgramOptions {
  std::string input;  // bytes for standard input; the pipe closes after them
  std::string workDir;  // empty: the test's own
  bool noOutput = false;  // the program starts without a standard output
  // Close our end of the program's standard output once this many bytes have
  // come; the input is held back until then.
  std::optional<std::size_t> closeOutputAfter;
  // The input waits until the program has written this many bytes; then
  // beforeInput runs, then the input is written.
  std::size_t inputAfterOutput = 0;
  std::function<void()> beforeInput;
  int timeoutSeconds = 120;  // then the program is ended and timedOut set
};

struct ProgramResult : ProcessResult {
  bool timedOut = false;
};

ProgramResult RunProgram(const std::string& program, const ProgramOptions& options);

}  // namespace velta::test
