// Runs under lowered limits: a file-size limit that the report or the console
// file reaches, and no memory at all for text. Each ends on the fatal path with
// its code, never by a signal or an uncaught exception.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>

#include "ChildProcess.h"
#include "FailingAllocator.h"
#include "TestSupport.h"
#include "search/SearchDriver.h"

namespace velta::test {
namespace {

constexpr rlim_t kFileSizeLimit = 1024;

// The limit as a shell's ulimit -f sets it, with SIGXFSZ at its default action
// (which ends the process) unless the program changes that itself.
void LimitFileSize(rlim_t size = kFileSizeLimit) {
  const rlimit limit{size, size};
  setrlimit(RLIMIT_FSIZE, &limit);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  signal(SIGXFSZ, SIG_DFL);
}

// Standard output a file of its own, created afresh.
void OutputTo(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, STDOUT_FILENO);
  close(fd);
}

TEST(FileSizeLimit, ReportGrownPastItIsDiskFull) {
  TempDir dir;
  const ChildResult run = RunChild(
      [&] {
        if (chdir(dir.Path().c_str()) != 0) _exit(126);
        LimitFileSize();
        ExecProgram(VELTA_BINARY);
      },
      WithInput("8192\n"));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.termSignal, 0);
  EXPECT_EQ(run.exitStatus, 1);
  const std::string golden = Fixture("N8192.transcript");
  const std::size_t summary = golden.find("\r\n544000 calculations complete.");
  EXPECT_EQ(run.out, golden.substr(0, summary) + "Fatal error  61 \r\n");
  // The report keeps what the limit let through.
  EXPECT_EQ(ReadFile(dir.File("velta.txt")), Fixture("N8192.velta.txt").substr(0, kFileSizeLimit));
}

TEST(FileSizeLimit, ConsoleFileGrownPastItIsADeviceError) {
  TempDir dir;
  const std::string outPath = dir.File("out");
  const ChildResult run = RunChild(
      [&] {
        if (chdir(dir.Path().c_str()) != 0) _exit(126);
        OutputTo(outPath);
        LimitFileSize();
        ExecProgram(VELTA_BINARY);
      },
      WithInput("8192\n"));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.termSignal, 0);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "Fatal error  57 \r\n");
  EXPECT_EQ(ReadFile(outPath), Fixture("N8192.transcript").substr(0, kFileSizeLimit));
  EXPECT_FALSE(std::filesystem::exists(dir.File("velta.txt")));
}

// A limit that the echo just fits and the report passes: the report's fault
// 61, then its fatal line meets the limit too. Standard error names the first
// fault in words, then the console's.
TEST(FileSizeLimit, ReportAndThenTheConsoleFileGrownPastIt) {
  TempDir dir;
  const std::string outPath = dir.File("out");
  const std::string golden = Fixture("N8192.transcript");
  const std::string echo = golden.substr(0, golden.find("\r\n544000 calculations complete."));
  const ChildResult run = RunChild(
      [&] {
        if (chdir(dir.Path().c_str()) != 0) _exit(126);
        OutputTo(outPath);
        LimitFileSize(echo.size());
        ExecProgram(VELTA_BINARY);
      },
      WithInput("8192\n"));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.termSignal, 0);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err,
            "velta: fatal error 61: disk full while velta.txt was written\n"
            "Fatal error  57 \r\n");
  EXPECT_EQ(ReadFile(outPath), echo);
  EXPECT_EQ(ReadFile(dir.File("velta.txt")), Fixture("N8192.velta.txt").substr(0, echo.size()));
}

struct NoMemoryCase {
  const char* name;
  const char* input;
  const char* expectedOut;  // a fixture, or the whole output itself
  bool fixture;
  int exitStatus;
};
void PrintTo(const NoMemoryCase& c, std::ostream* out) { *out << c.name; }

// A short line fits into the string itself; a long one needs the heap.
const NoMemoryCase kNoMemoryCases[] = {
    {"ShortLine", "24\n", "N24.transcript", true, 0},
    {"LongLine", "0000000000000000000000000000000024\n",
     "Enter solutions to search for(24-8192)? Fatal error  7 \r\n", false, 1},
};

class NoMemory : public ::testing::TestWithParam<NoMemoryCase> {};

TEST_P(NoMemory, TextWithoutMemoryIsFatal7) {
  const NoMemoryCase& c = GetParam();
  TempDir dir;
  const ChildResult run = RunChild(
      [&] {
        if (chdir(dir.Path().c_str()) != 0) _exit(126);
        FailEveryAllocation();
        RunSearch();
      },
      WithInput(c.input));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.termSignal, 0) << run.err;
  EXPECT_EQ(run.exitStatus, c.exitStatus);
  EXPECT_EQ(run.out, c.fixture ? Fixture(c.expectedOut) : std::string(c.expectedOut));
}

INSTANTIATE_TEST_SUITE_P(Lines, NoMemory, ::testing::ValuesIn(kNoMemoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velta::test
