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

// Under an address-space limit, at every limit at which a program starts at
// all, its command line ends with its own status or the fatal line of fault
// 7, never by a signal (an allocation that throws with nothing to catch it
// aborts). A start that fails, exec's or the loader's, is status 127.
struct LimitCase {
  const char* name;
  const char* binary;
  const char* argument;  // nullptr: an unknown argument of 100,000 bytes
  int status;
};
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

const LimitCase kLimitCases[] = {
    {"VeltaHelp", VELTA_BINARY, "--help", 0},      {"VeltaVersion", VELTA_BINARY, "--version", 0},
    {"VeltaUnknown", VELTA_BINARY, "-x", 2},       {"VeltaHugeUnknown", VELTA_BINARY, nullptr, 2},
    {"ProbeHelp", VELTA_EVAL_BINARY, "--help", 0}, {"ProbeVersion", VELTA_EVAL_BINARY, "--version", 0},
    {"ProbeUnknown", VELTA_EVAL_BINARY, "-x", 2},  {"ProbeHugeUnknown", VELTA_EVAL_BINARY, nullptr, 2},
};

constexpr rlim_t kLimitStep = 16 * 1024;

ChildResult RunUnderLimit(const std::string& dir, rlim_t limit, const char* binary, const char* argument,
                          const std::string& input) {
  return RunChild(
      [&] {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const rlimit space{limit, limit};
        setrlimit(RLIMIT_AS, &space);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        ExecProgram(binary, argument);
      },
      WithInput(input));
}

bool Started(const ChildResult& run) { return run.termSignal != 0 || run.exitStatus != 127; }

class AddressSpaceLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(AddressSpaceLimit, CommandLineEndsByItsOwnStatus) {
#ifdef VELTA_SANITIZED
  GTEST_SKIP() << "a sanitized program reserves more address space than any limit here";
#else
  static constexpr const char* kEmulator[] = {VELTA_EMULATOR_ARGUMENTS nullptr};
  if (kEmulator[0] != nullptr) GTEST_SKIP() << "under an emulator the address space is the emulator's";
  const LimitCase& c = GetParam();
  TempDir dir;
  // The lowest limit at which a plain run starts, by halving the range.
  const std::string plainInput = c.binary == std::string(VELTA_BINARY) ? "24\n" : "4+4\n";
  rlim_t low = 256 * 1024, high = 256 * 1024 * 1024;
  if (!Started(RunUnderLimit(dir.Path(), high, c.binary, nullptr, plainInput))) {
    GTEST_SKIP() << "the program does not start under any limit tried";
  }
  while (high - low > kLimitStep) {
    const rlim_t middle = low + (high - low) / 2;
    (Started(RunUnderLimit(dir.Path(), middle, c.binary, nullptr, plainInput)) ? high : low) = middle;
  }
  // From just below that limit to well past it: a longer command line needs
  // a little more to start, and the allocations that it tempts come after.
  const std::string huge(100'000, 'x');
  const std::string argument = c.argument != nullptr ? c.argument : huge;
  const std::string name = c.binary == std::string(VELTA_BINARY) ? "velta" : "velta-eval";
  const std::string refused =
      name + ": unknown argument '" + argument + "' (try '" + name + " --help')\n";
  int started = 0;
  for (rlim_t limit = high - 8 * kLimitStep; limit <= high + 96 * kLimitStep; limit += kLimitStep) {
    SCOPED_TRACE("limit " + std::to_string(limit / 1024) + " KiB");
    const ChildResult run = RunUnderLimit(dir.Path(), limit, c.binary, argument.c_str(), "");
    ASSERT_FALSE(run.timedOut);
    if (!Started(run)) continue;
    ++started;
    ASSERT_EQ(run.termSignal, 0) << run.err.substr(0, 200);
    if (run.exitStatus == 1 && run.out.find("Fatal error  7 ") != std::string::npos) continue;
    ASSERT_EQ(run.exitStatus, c.status) << run.err.substr(0, 200);
    if (c.status == 2) {
      EXPECT_EQ(run.err, refused);
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_EQ(run.out.rfind(c.argument == std::string("--help") ? "Usage: " : name + " 1.2a\n", 0),
                0u);
      EXPECT_EQ(run.err, "");
    }
  }
  EXPECT_GT(started, 0);
#endif
}

INSTANTIATE_TEST_SUITE_P(Arguments, AddressSpaceLimit, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velta::test
