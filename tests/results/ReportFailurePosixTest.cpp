// A report file that cannot be written ends the run on the fatal path: the
// search transcript, then "Fatal error " with the code, no summary, status 1.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "ChildProcess.h"
#include "TestSupport.h"
#include "results/ReportFile.h"
#include "runtime/console/ConsoleOut.h"
#include "runtime/process/FaultPolicy.h"
#include "runtime/process/ProgramEnd.h"
#include "search/SearchDriver.h"

namespace velta {
namespace {

using test::ChildResult;
using test::ExecProgram;
using test::Fixture;
using test::ProcessResult;
using test::ReadFile;
using test::RunChild;
using test::RunProcess;
using test::TempDir;
using test::WithInput;
using test::WriteFile;

// The golden transcript up to the last line of the search, where the summary
// would begin.
std::string SearchPart(const std::string& transcript) {
  const std::size_t summary = transcript.find("\r\n\r\n", transcript.rfind("Solution set:"));
  return transcript.substr(0, summary + 2);
}

std::string FatalLine(int code) {
  return std::string("Fatal error  ").append(std::to_string(code)).append(" \r\n");
}

// What standard error says of the fault when the console is not a terminal.
std::string InWords(int code, const char* reason) {
  return std::string("velta: fatal error ").append(std::to_string(code)).append(": ").append(reason) +
         "\n";
}

std::string ExpectedTranscript(const char* fixture, int code) {
  return SearchPart(Fixture(fixture)) + FatalLine(code);
}

// Everything below the prompt line, as SearchForTarget writes it.
std::string BelowPrompt(const std::string& transcript) {
  return transcript.substr(transcript.find("\r\n") + 2);
}

TEST(ReportFailureTest, DirectoryNamedLikeTheReport) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("velta.txt").c_str(), 0755), 0);
  const ProcessResult run = RunProcess(VELTA_BINARY, "24\n", dir.Path());
  EXPECT_EQ(run.out, ExpectedTranscript("N24.transcript", 75));
  EXPECT_EQ(run.err, InWords(75, "velta.txt cannot be written (a directory of that name)"));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("velta.txt")));
}

TEST(ReportFailureTest, ReportAsLinkToAFullDevice) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full on this machine";
  TempDir dir;
  ASSERT_EQ(symlink("/dev/full", dir.File("velta.txt").c_str()), 0);
  const ProcessResult run = RunProcess(VELTA_BINARY, "24\n", dir.Path());
  EXPECT_EQ(run.out, ExpectedTranscript("N24.transcript", 61));
  EXPECT_EQ(run.err, InWords(61, "disk full while velta.txt was written"));
  EXPECT_EQ(run.exitStatus, 1);
}

constexpr int kCannotDropPrivileges = 125;
constexpr uid_t kUnprivileged = 65534;

// As root mode bits stop no write, so the program runs as an unprivileged user
// in a directory it may not write, and only the file's own mode refuses.
TEST(ReportFailureTest, ExistingReadOnlyReport) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  const std::string program = dir.File("velta");
  std::filesystem::copy_file(VELTA_BINARY, program);
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  const std::string old = "an older report\r\n";
  WriteFile(dir.File("velta.txt"), old);
  ASSERT_EQ(chmod(dir.File("velta.txt").c_str(), 0444), 0);

  const bool asRoot = geteuid() == 0;
  const ChildResult run = RunChild(
      [&] {
        if (asRoot &&
            (setgroups(0, nullptr) != 0 || setgid(kUnprivileged) != 0 || setuid(kUnprivileged) != 0)) {
          std::perror("dropping privileges");
          _exit(kCannotDropPrivileges);
        }
        if (chdir(dir.Path().c_str()) != 0) _exit(126);
        ExecProgram(program.c_str());
      },
      WithInput("24\n"));
  if (run.exitStatus == kCannotDropPrivileges) {
    GTEST_SKIP() << "running as root and unable to become uid " << kUnprivileged
                 << ", so a read-only file cannot refuse the write: " << run.err;
  }
  EXPECT_EQ(run.out, ExpectedTranscript("N24.transcript", 75));
  EXPECT_EQ(run.err, InWords(75, "velta.txt cannot be written (permission denied)"));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(ReadFile(dir.File("velta.txt")), old);
}

// A report name that is a running program's file cannot be opened for writing.
TEST(ReportFailureTest, ReportIsARunningProgram) {
  TempDir dir;
  const std::string busy = dir.File("velta.txt");
  // The holder is a copy of a host program: a program of a cross build runs
  // under an emulator, which only reads its file, so that file is never busy.
  std::filesystem::copy_file("/bin/cat", busy);
  ASSERT_EQ(chmod(busy.c_str(), 0755), 0);

  // The copy reads for as long as we hold its input open. The started pipe
  // reaches end of file only once the exec has happened.
  int input[2], started[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe2(started, O_CLOEXEC), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(input[0], 0);
    dup2(null, 1);
    dup2(null, 2);
    close(input[1]);
    close(started[0]);
    execl(busy.c_str(), busy.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  close(started[1]);
  char ignored;
  while (read(started[0], &ignored, 1) > 0) {
  }
  close(started[0]);

  const int probe = open(busy.c_str(), O_WRONLY);
  const bool refused = probe < 0 && errno == ETXTBSY;
  if (probe >= 0) close(probe);
  const ProcessResult run = refused ? RunProcess(VELTA_BINARY, "24\n", dir.Path()) : ProcessResult{};
  close(input[1]);  // the holder meets end of input and ends
  int status = 0;
  waitpid(holder, &status, 0);
  if (!refused) GTEST_SKIP() << "this system lets a running program's file be opened for writing";

  EXPECT_EQ(run.out, ExpectedTranscript("N24.transcript", 70));
  EXPECT_EQ(run.err, InWords(70, "velta.txt cannot be written (a running program's file)"));
  EXPECT_EQ(run.exitStatus, 1);
}

// A file size limit makes a write store fewer bytes than asked (or none, when
// the file already stands at the limit): the file keeps what was stored.
struct ShortWriteCase {
  const char* input;
  const char* transcript;
  const char* report;
  rlim_t limit;
};

std::string TargetOf(const char* input) {
  return std::string(input, std::string_view(input).find('\n'));
}

void PrintTo(const ShortWriteCase& c, std::ostream* os) {
  *os << "N " << TargetOf(c.input) << ", limit " << c.limit;
}

class ShortWriteTest : public ::testing::TestWithParam<ShortWriteCase> {};

TEST_P(ShortWriteTest, DiskFullKeepsTheAcceptedPrefix) {
  const ShortWriteCase& c = GetParam();
  TempDir dir;
  const ChildResult run = RunChild(
      [&] {
        const rlimit limit{c.limit, c.limit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        signal(SIGXFSZ, SIG_IGN);
        if (chdir(dir.Path().c_str()) != 0) _exit(126);
        ExecProgram(VELTA_BINARY);
      },
      WithInput(c.input));
  EXPECT_EQ(run.out, ExpectedTranscript(c.transcript, 61));
  EXPECT_EQ(run.err, InWords(61, "disk full while velta.txt was written"));
  EXPECT_EQ(run.exitStatus, 1);
  const std::string golden = Fixture(c.report);
  ASSERT_GT(golden.size(), c.limit);
  EXPECT_EQ(ReadFile(dir.File("velta.txt")), golden.substr(0, c.limit));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ShortWriteTest,
    ::testing::Values(ShortWriteCase{"24\n", "N24.transcript", "N24.velta.txt", 300},
                      ShortWriteCase{"100\n", "N100.transcript", "N100.velta.txt", 1000},
                      ShortWriteCase{"100\n", "N100.transcript", "N100.velta.txt", 1024}),
    [](const ::testing::TestParamInfo<ShortWriteCase>& info) {
      return std::string("N")
          .append(TargetOf(info.param.input))
          .append("_limit")
          .append(std::to_string(info.param.limit));
    });

// The search for N = 24 in a forked child, its output on the child's standard
// output, after prepare() has spoilt the conditions for the report.
ChildResult SearchInChild(const std::function<void()>& prepare) {
  return RunChild([&] {
    FdSink sink(STDOUT_FILENO);
    ConsoleOut console(sink, ConsoleStyle::Stream);
    InstallProgramFaultHandler(&console);
    // One call through the base before prepare() can use up the descriptors:
    // a sanitizer build checks the dynamic type on the first such call, which
    // needs a pipe.
    static_cast<ConsoleSink&>(sink).WriteBytes("", 0);
    prepare();
    SearchForTarget(console, 24);
    EndProgram(kExitNormal);
  });
}

TEST(ReportFailureTest, CurrentDirectoryRemoved) {
  TempDir dir;
  const std::string gone = dir.File("gone");
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  const ChildResult run = SearchInChild([&] {
    if (chdir(gone.c_str()) != 0 || rmdir(gone.c_str()) != 0) _exit(126);
  });
  EXPECT_EQ(run.out, BelowPrompt(ExpectedTranscript("N24.transcript", 76)));
  EXPECT_EQ(run.err, InWords(76, "velta.txt cannot be created (its directory does not exist)"));
  EXPECT_EQ(run.exitStatus, 1);
}

TEST(ReportFailureTest, NoFreeFileDescriptor) {
  TempDir dir;
  const ChildResult run = SearchInChild([&] {
    const rlimit limit{16, 16};
    if (chdir(dir.Path().c_str()) != 0 || setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    while (open("/dev/null", O_RDONLY) >= 0) {
    }
  });
  EXPECT_EQ(run.out, BelowPrompt(ExpectedTranscript("N24.transcript", 67))) << run.err;
  EXPECT_EQ(run.err, InWords(67, "velta.txt cannot be created (too many files open)"));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.File("velta.txt")));
}

struct ErrorCase {
  const char* name;
  int error;
  FaultCode fault;
};

TEST(ReportFaultMap, CreatingTheFile) {
  const ErrorCase cases[] = {
      {"missing directory", ENOENT, fault::kPathNotFound},
      {"a file where a directory should be", ENOTDIR, fault::kPathNotFound},
      {"no descriptor free", EMFILE, fault::kTooManyFiles},
      {"no file free in the system", ENFILE, fault::kTooManyFiles},
      {"no room for the entry", ENOSPC, fault::kTooManyFiles},
      {"a running program's file", ETXTBSY, fault::kPermissionDenied},
      {"not permitted", EACCES, fault::kPathFileAccessError},
      {"not allowed", EPERM, fault::kPathFileAccessError},
      {"read-only file system", EROFS, fault::kPathFileAccessError},
      {"a directory of that name", EISDIR, fault::kPathFileAccessError},
      {"anything else", ELOOP, fault::kPathFileAccessError},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(ReportCreateFault(c.error), c.fault) << c.name;
}

TEST(ReportFaultMap, WritingOrClosingTheFile) {
  const ErrorCase cases[] = {
      {"disk full", ENOSPC, fault::kDiskFull},
      {"quota used up", EDQUOT, fault::kDiskFull},
      {"file size limit", EFBIG, fault::kDiskFull},
      {"device error", EIO, fault::kPathFileAccessError},
      {"reader gone", EPIPE, fault::kPathFileAccessError},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(ReportWriteFault(c.error, 0, 512), c.fault) << c.name;
  // A write that stores fewer bytes than asked without an error is a full disk.
  EXPECT_EQ(ReportWriteFault(0, 100, 512), fault::kDiskFull);
  EXPECT_EQ(ReportWriteFault(0, 512, 512), fault::kNone);
}

}  // namespace
}  // namespace velta
