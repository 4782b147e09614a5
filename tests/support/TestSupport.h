#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velta::test {

// How a program of this build is started: its standard input a pipe that
// holds `input` and then ends, its standard output and error pipes that the
// test reads.
struct ProgramOptions {
  std::string input;  // bytes for standard input; the pipe closes after them
  std::string workDir;  // empty: the test's own
  std::vector<std::string> env;  // "NAME=value", in place of any entry of that name
  std::vector<std::string> arguments;
  bool noOutput = false;  // the program starts without a standard output
  // Close our end of the program's standard output once this many bytes have
  // come. The input is held back until then, so that the program meets the
  // closed pipe on its next write whatever the timing.
  std::optional<std::size_t> closeOutputAfter;
  // The input waits until the program has written this many bytes; then
  // beforeInput runs, then the input is written.
  std::size_t inputAfterOutput = 0;
  std::function<void()> beforeInput;
  int timeoutSeconds = 120;  // then the program is ended and timedOut set
  // POSIX only: runs in the forked child before the program starts (limits,
  // a directory, a stream of its own). With no program, the child runs it
  // alone and ends with status 0 when it returns.
  std::function<void()> inChild;
};

struct ProgramResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int exitStatus = -1;  // exit code, or 128 + signal
  int termSignal = 0;  // the signal that ended it; 0 when it exited
  bool timedOut = false;
};
using ProcessResult = ProgramResult;

// The one way the tests start a program of this build (through the build's
// emulator in a cross build), on every platform: posix_spawn, or a fork where
// something runs in the child first; CreateProcess; node's child_process.
// The WebAssembly build takes input, workDir, env and arguments alone.
ProgramResult RunProgram(const std::string& program, const ProgramOptions& options = {});

// RunProgram with the bytes of standard input, the directory, the extra
// environment entries and the arguments given in place.
inline ProgramResult RunProcess(const std::string& program, const std::string& input,
                                const std::string& workDir = "",
                                const std::vector<std::string>& env = {},
                                const std::vector<std::string>& arguments = {}) {
  ProgramOptions options;
  options.input = input;
  options.workDir = workDir;
  options.env = env;
  options.arguments = arguments;
  options.timeoutSeconds = 600;
  return RunProgram(program, options);
}

// Replaces the calling process by a program of this build, with no arguments
// or the one given,
// started through the build's emulator when it has one (a cross build:
// CMAKE_CROSSCOMPILING_EMULATOR). Ends the process with status 127 when the
// program cannot be started.
[[noreturn]] void ExecProgram(const char* program, const char* argument = nullptr);

// The output of a program of this build that a signal ended, without the line
// that the emulator of a cross build (qemu-user) writes to standard error, when
// that is the same terminal, as a signal that dumps core ends its guest.
std::string WithoutEmulatorReport(std::string output);

// A descriptor to read the bytes from, then end of input: a pipe that holds them.
int ReadEndHolding(const std::string& bytes);

// A fresh directory below the system's temporary directory, removed at exit of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
std::string Fixture(const std::string& name);

// Splits bytes at CR LF.
std::vector<std::string> SplitLines(const std::string& bytes);

// The evaluation texts of all 544,000 candidates of the search, in the visiting
// order: set 1 to 17, each from position 1 to 32,000.
std::vector<std::string> CandidateTexts();

}  // namespace velta::test
