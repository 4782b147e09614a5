#include "runtime/process/CommandLine.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "runtime/console/StandardStreams.h"

namespace velta {

namespace {

constexpr int kExitUsage = 2;

// One line for a standard stream, put together in a fixed buffer: the command
// line is taken before anything handles a failed allocation, so nothing here
// may allocate. A line longer than the buffer (a huge argument) goes out in
// pieces, the same bytes.
class StreamLine {
 public:
  explicit StreamLine(int stream) : stream_(stream) {}
  StreamLine& operator<<(std::string_view text) {
    while (!text.empty()) {
      if (used_ == sizeof bytes_) Send();
      const std::size_t room = sizeof bytes_ - used_;
      const std::size_t n = text.size() < room ? text.size() : room;
      std::memcpy(bytes_ + used_, text.data(), n);
      used_ += n;
      text.remove_prefix(n);
    }
    return *this;
  }
  // True when every byte went out; errno tells why not.
  bool End() {
    Send();
    return !failed_;
  }

 private:
  void Send() {
    if (!failed_ && used_ > 0 && !WriteStandardStream(stream_, bytes_, used_)) failed_ = true;
    used_ = 0;
  }

  int stream_;
  char bytes_[1024];
  std::size_t used_ = 0;
  bool failed_ = false;
};

// Ends with `status` once `line` is out; a refused --help or --version is a
// failed run, said on standard error.
[[noreturn]] void EndAfter(StreamLine& line, std::string_view name, int status) {
  if (!line.End()) {
    const int error = errno != 0 ? errno : EIO;
    StreamLine said(kStandardError);
    said << name << ": cannot write to standard output: " << std::strerror(error) << "\n";
    said.End();
    std::_Exit(1);
  }
  std::_Exit(status);
}

[[noreturn]] void RefuseArgument(std::string_view name, std::string_view argument) {
  StreamLine line(kStandardError);
  line << name << ": unknown argument '" << argument << "' (try '" << name << " --help')\n";
  line.End();
  std::_Exit(kExitUsage);
}

}  // namespace

void TakeCommandLine(int argc, const char* const* argv, const ProgramIdentity& program) {
  // A first "--" ends the options; as the programs take no operands, every
  // argument after it is unknown.
  const bool optionsEnded = argc > 1 && std::string_view(argv[1]) == "--";
  const int first = optionsEnded ? 2 : 1;
  if (argc <= first) return;
  // An unknown argument anywhere is a mistake to report, whatever else came with it.
  for (int i = first; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (optionsEnded || (argument != "--help" && argument != "--version")) {
      RefuseArgument(program.name, argument);
    }
  }
  StreamLine out(kStandardOutput);
  if (std::string_view(argv[first]) == "--help") {
    out << program.usage;
  } else {
    out << program.name << " " << program.version << "\n";
  }
  EndAfter(out, program.name, 0);
}

}  // namespace velta
