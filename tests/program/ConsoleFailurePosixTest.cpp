// A console that refuses the program's output: standard output closed or full
// from the start, or a pipe whose reader has gone. The run must fail, quickly,
// and never put console bytes into the report file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "ChildProcess.h"
#include "TestSupport.h"

namespace velta::test {
namespace {

constexpr int kSigpipeStatus = 128 + SIGPIPE;

// Either the run stopped before the report, or the report is exactly right.
void ExpectNoConsoleBytesInReport(const TempDir& dir, const char* goldenReport) {
  const std::string path = dir.File("velta.txt");
  if (std::filesystem::exists(path)) {
    EXPECT_EQ(ReadFile(path), Fixture(goldenReport));
  }
}

// Standard output that takes no byte from the start: closed, or a full device.
struct RefusingOutputCase {
  const char* label;
  void (*setUp)();
};

void PrintTo(const RefusingOutputCase& c, std::ostream* os) { *os << c.label; }

const RefusingOutputCase kRefusingOutputCases[] = {
    {"closed", [] { close(STDOUT_FILENO); }},
    {"full_device",
     [] {
       const int full = open("/dev/full", O_WRONLY);
       if (full < 0) _exit(125);
       dup2(full, STDOUT_FILENO);
       close(full);
     }},
};

class RefusingOutputTest : public ::testing::TestWithParam<RefusingOutputCase> {};

TEST_P(RefusingOutputTest, FatalLineGoesToStandardError) {
  TempDir dir;
  ChildOptions options = WithInput("24\n");
  options.timeoutSeconds = 60;
  const ChildResult run = RunChild(
      [&] {
        GetParam().setUp();
        if (chdir(dir.Path().c_str()) != 0) _exit(126);
        ExecProgram(VELTA_BINARY);
      },
      options);
  ASSERT_FALSE(run.timedOut);
  if (run.exitStatus == 125) GTEST_SKIP() << "no /dev/full on this machine";
  EXPECT_EQ(run.err, "Fatal error  57 \r\n");
  EXPECT_EQ(run.exitStatus, 1);
  ExpectNoConsoleBytesInReport(dir, "N24.velta.txt");
}

// --help and --version that cannot be written are a failed run too.
TEST_P(RefusingOutputTest, CommandLineAnswerFailsWithStatus1) {
  for (const char* argument : {"--help", "--version"}) {
    for (const char* program : {VELTA_BINARY, VELTA_EVAL_BINARY}) {
      SCOPED_TRACE(std::string(program) + " " + argument);
      const ChildResult run = RunChild([&] {
        GetParam().setUp();
        ExecProgram(program, argument);
      });
      if (run.exitStatus == 125) GTEST_SKIP() << "no /dev/full on this machine";
      const std::string name = std::filesystem::path(program).filename().string();
      EXPECT_EQ(run.err.rfind(name + ": cannot write to standard output: ", 0), 0u) << run.err;
      EXPECT_EQ(run.exitStatus, 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, RefusingOutputTest, ::testing::ValuesIn(kRefusingOutputCases),
                         [](const ::testing::TestParamInfo<RefusingOutputCase>& info) {
                           return std::string(info.param.label);
                         });

struct ReaderGoneCase {
  const char* label;
  const char* input;
  const char* report;
  std::size_t closeAfter;  // bytes read before the reader goes
  bool ignoreSigpipe;  // the program then sees the failing write itself
};

void PrintTo(const ReaderGoneCase& c, std::ostream* os) { *os << c.label; }

const ReaderGoneCase kReaderGoneCases[] = {
    {"before_the_prompt", "24\n", "N24.velta.txt", 0, false},
    {"before_the_prompt_sigpipe_ignored", "24\n", "N24.velta.txt", 0, true},
    // 40 bytes: the prompt and "? "; the search that follows writes far more.
    {"after_the_prompt", "8192\n", "N8192.velta.txt", 40, false},
    {"after_the_prompt_sigpipe_ignored", "8192\n", "N8192.velta.txt", 40, true},
};

class ReaderGoneTest : public ::testing::TestWithParam<ReaderGoneCase> {};

TEST_P(ReaderGoneTest, RunFailsWithoutHanging) {
  const ReaderGoneCase& c = GetParam();
  TempDir dir;
  ChildOptions options = WithInput(c.input);
  options.closeOutputAfter = c.closeAfter;
  options.timeoutSeconds = 60;
  const ChildResult run = RunChild(
      [&] {
        if (c.ignoreSigpipe) signal(SIGPIPE, SIG_IGN);
        if (chdir(dir.Path().c_str()) != 0) _exit(126);
        ExecProgram(VELTA_BINARY);
      },
      options);
  ASSERT_FALSE(run.timedOut) << "the program kept running after its console failed";
  if (c.ignoreSigpipe) {
    EXPECT_EQ(run.exitStatus, 1);
  } else {
    EXPECT_TRUE(run.exitStatus == 1 || run.exitStatus == kSigpipeStatus) << run.exitStatus;
  }
  if (run.exitStatus == 1) {
    EXPECT_EQ(run.err, "Fatal error  57 \r\n");
  }
  ExpectNoConsoleBytesInReport(dir, c.report);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderGoneTest, ::testing::ValuesIn(kReaderGoneCases),
                         [](const ::testing::TestParamInfo<ReaderGoneCase>& info) {
                           return std::string(info.param.label);
                         });

// Standard input that cannot be read is fault 62, as an input that ends, but
// named as a read error with the host's reason; a line read before the
// failure counts as ever.
struct FailingInputCase {
  const char* name;
  int (*open)();
  const char* transcript;
  int error;
};
void PrintTo(const FailingInputCase& c, std::ostream* os) { *os << c.name; }

const FailingInputCase kFailingInputCases[] = {
    {"Directory", [] { return ::open("/", O_RDONLY); },
     "Enter solutions to search for(24-8192)? Fatal error  62 \r\n", EISDIR},
    {"FailingAfterALine", [] { return ReadEndFailingAfter("23\n"); },
     "Enter solutions to search for(24-8192)? 23\r\n"
     "Enter solutions to search for(24-8192)? Fatal error  62 \r\n",
     ECONNRESET},
};

class FailingInput : public ::testing::TestWithParam<FailingInputCase> {};

TEST_P(FailingInput, NamedAsAReadError) {
  const FailingInputCase& c = GetParam();
  TempDir dir;
  const int input = c.open();
  ASSERT_GE(input, 0);
  const ChildResult run = RunChild([&] {
    if (chdir(dir.Path().c_str()) != 0) _exit(126);
    dup2(input, STDIN_FILENO);
    close(input);
    ExecProgram(VELTA_BINARY);
  });
  close(input);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, c.transcript);
  EXPECT_EQ(run.err, "velta: fatal error 62: standard input cannot be read (" +
                         std::string(std::strerror(c.error)) + ")\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("velta.txt")));
}

INSTANTIATE_TEST_SUITE_P(Inputs, FailingInput, ::testing::ValuesIn(kFailingInputCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velta::test
