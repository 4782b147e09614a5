// velta-eval: evaluates one text per input line with the search's own Evaluate
// and prints the value's 64-bit pattern in hex and evalError.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "eval/ExpressionScanner.h"
#include "runtime/console/StandardStreams.h"
#include "runtime/numeric/DoubleFields.h"
#include "runtime/numeric/RememberedPowers.h"
#include "runtime/process/CommandLine.h"

namespace {

constexpr char kUsage[] =
    "Usage: velta-eval [--help | --version]\n"
    "\n"
    "Reads evaluation texts from standard input, one per line, evaluates each exactly\n"
    "as the velta search does, and writes one line for each to standard output: the\n"
    "value's 64-bit IEEE pattern in 16 lower-case hex digits, a blank and the error\n"
    "flag (\"fatal 14\" for a text longer than 1,024 bytes). Each answer is written\n"
    "out before the probe waits for more input.\n"
    "\n"
    "  --help     write this text and exit\n"
    "  --version  write the version and exit\n"
    "\n"
    "Exit status: 0 when every text was answered; 1 when the input could not be read\n"
    "or the answers could not be written, said on standard error; 2 for an unknown\n"
    "argument.\n"
    "\n"
    "The manual page tells all of it: man velta-eval\n";

// Says what failed in one line on standard error; the run has failed.
[[noreturn]] void Fail(const char* what, int error) {
  char line[160];
  const int n = std::snprintf(line, sizeof line, "velta-eval: %s: %s\n", what, std::strerror(error));
  const std::size_t size = n < 0                                       ? 0
                           : static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n)
                                                                       : sizeof line - 1;
  velta::WriteStandardStream(velta::kStandardError, line, size);
  std::_Exit(1);
}

class Output {
 public:
  void Put(std::string_view bytes) {
    if (used_ + bytes.size() > sizeof buffer_) Flush();
    std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  // Answers that cannot be written are a failed run: said on standard error,
  // exit status 1.
  void Flush() {
    if (!velta::WriteStandardStream(velta::kStandardOutput, buffer_, used_)) {
      Fail("cannot write the answers", errno != 0 ? errno : EIO);
    }
    used_ = 0;
  }

 private:
  char buffer_[1 << 16];
  std::size_t used_ = 0;
};

void Answer(velta::Evaluator& ev, std::string_view text, bool tooLong, Output& out) {
  if (tooLong || !ev.SetEvalText(text)) {
    out.Put("fatal 14\n");
    return;
  }
  velta::Evaluate(ev, nullptr, {});
  char line[48];
  const int n = std::snprintf(line, sizeof line, "%016llx %d\n",
                              static_cast<unsigned long long>(velta::BitsOf(ev.value)),
                              static_cast<int>(ev.evalError));
  out.Put({line, static_cast<std::size_t>(n)});
}

}  // namespace

int main(int argc, char** argv) {
  velta::TakeCommandLine(argc, argv, {"velta-eval", VELTA_VERSION, kUsage});
  static velta::Evaluator ev;
  // As in the search: each distinct pair's power is computed once.
  static velta::RememberedPowers rememberedPowers;
  ev.rememberedPowers = &rememberedPowers;
  static Output out;
  static char input[1 << 16];
  // One line held at most one byte past the limit, plus a CR that may precede LF.
  static char line[velta::kMaxEvalTextLength + 2];
  std::size_t length = 0;
  bool tooLong = false;
  bool pending = false;
  for (;;) {
    // The answers so far go out before a read that would wait, so that a
    // terminal or a coprocess has each one as soon as its line is in; input
    // that is all there, a file say, is answered in large writes.
    if (velta::StandardStreamWouldWait(velta::kStandardInput)) out.Flush();
    const std::ptrdiff_t got = velta::ReadStandardStream(velta::kStandardInput, input, sizeof input);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno != 0 ? errno : EIO;
      out.Flush();
      Fail("cannot read the texts", error);
    }
    if (got == 0) break;
    for (std::ptrdiff_t i = 0; i < got; ++i) {
      const char c = input[i];
      if (c == '\n') {
        std::size_t size = length;
        if (size > 0 && line[size - 1] == '\r' && !tooLong) --size;
        Answer(ev, {line, size}, tooLong || size > velta::kMaxEvalTextLength, out);
        length = 0;
        tooLong = false;
        pending = false;
        continue;
      }
      pending = true;
      if (length < sizeof line) {
        line[length++] = c;
      } else {
        tooLong = true;
      }
    }
  }
  if (pending) Answer(ev, {line, length}, tooLong || length > velta::kMaxEvalTextLength, out);
  out.Flush();
  return 0;
}
