#include "runtime/process/CommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/console/StandardStreams.h"

namespace velta {

namespace {

constexpr int kExitUsage = 2;

// Writes `text` to `stream` and ends with `status`; a refused --help or
// --version is a failed run, said on standard error.
[[noreturn]] void Say(const std::string& name, int stream, const std::string& text, int status) {
  if (!WriteStandardStream(stream, text.data(), text.size()) && stream == kStandardOutput) {
    const std::string line =
        name + ": cannot write to standard output: " + std::strerror(errno != 0 ? errno : EIO) + "\n";
    WriteStandardStream(kStandardError, line.data(), line.size());
    std::_Exit(1);
  }
  std::_Exit(status);
}

}  // namespace

void TakeCommandLine(int argc, const char* const* argv, const ProgramIdentity& program) {
  if (argc <= 1) return;
  const std::string name(program.name);
  // An unknown argument anywhere is a mistake to report, whatever else came with it.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument != "--help" && argument != "--version") {
      std::string line = name;
      line.append(": unknown argument '").append(argument).append("' (try '");
      line.append(name).append(" --help')\n");
      Say(name, kStandardError, line, kExitUsage);
    }
  }
  if (std::string_view(argv[1]) == "--help") Say(name, kStandardOutput, std::string(program.usage), 0);
  Say(name, kStandardOutput, name + " " + std::string(program.version) + "\n", 0);
}

}  // namespace velta
