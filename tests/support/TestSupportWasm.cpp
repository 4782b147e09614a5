// Programs of this build started from a test that itself runs under node:
// WebAssembly has no fork, so node's child_process starts the program's .js
// with node, as the build's emulator would.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <stdexcept>

#include "TestSupport.h"

// In TestSupportWasm.js.
extern "C" {
int velta_test_spawn(const char* program, const char* input, std::size_t inputSize, const char* workDir,
                     const char* env, const char* args, int argCount);
std::size_t velta_test_taken_size(int stream);
void velta_test_taken_copy(int stream, char* to);
}

namespace {

std::string Taken(int stream) {
  std::string bytes(velta_test_taken_size(stream), '\0');
  if (!bytes.empty()) velta_test_taken_copy(stream, bytes.data());
  return bytes;
}

}  // namespace

namespace velta::test {

void ExecProgram(const char* program, const char* argument) {
  (void)program;
  (void)argument;
  // Nothing can replace a process under node; the callers are POSIX-only tests.
  std::abort();
}

std::string WithoutEmulatorReport(std::string output) { return output; }

ProgramResult RunProgram(const std::string& program, const ProgramOptions& options) {
  // Node's spawnSync hands over the whole input and takes the whole output:
  // nothing of a closed output, a held input, a step in a child or a time
  // limit is needed by the tests that run here.
  if (options.inChild) throw std::logic_error("inChild needs fork");
  const std::vector<std::string>& arguments = options.arguments;
  std::string entries;
  for (const std::string& entry : options.env) {
    if (!entries.empty()) entries += '\n';
    entries += entry;
  }
  std::string joined;
  for (const std::string& argument : arguments) {
    if (&argument != &arguments.front()) joined += '\n';
    joined += argument;
  }
  ProgramResult result;
  result.exitStatus = velta_test_spawn(program.c_str(), options.input.data(), options.input.size(),
                                       options.workDir.c_str(), entries.c_str(), joined.c_str(),
                                       static_cast<int>(arguments.size()));
  result.out = Taken(0);
  result.err = Taken(1);
  return result;
}

// The bytes in a file of their own that is gone once its descriptor is
// closed: a pipe cannot be made here.
int ReadEndHolding(const std::string& bytes) {
  const TempDir dir;
  const std::string path = dir.File("input");
  WriteFile(path, bytes);
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) throw std::runtime_error("open");
  return fd;
}

}  // namespace velta::test
