#pragma once
#include <string>
#include <vector>

namespace velta::test {

struct ProcessResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int exitStatus = -1;  // exit code, or 128 + signal
};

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

// Runs a program of this build with the given bytes as standard input (a pipe), in the given
// directory, with extra environment entries "NAME=value" and the given arguments.
ProcessResult RunProcess(const std::string& program, const std::string& input,
                         const std::string& workDir = "", const std::vector<std::string>& env = {},
                         const std::vector<std::string>& arguments = {});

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
