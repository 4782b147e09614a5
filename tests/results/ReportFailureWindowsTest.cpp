// A report file that cannot be written on Windows ends the run on the fatal
// path: the search transcript, then "Fatal error " with the code, status 1.
// The failures that can be made here are made; the rest go through the map
// from the failing call's error to the fault.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "results/ReportFile.h"

namespace velta {
namespace {

using test::Fixture;
using test::ReadFile;
using test::TempDir;

// Checks report-file failures at three levels. Some tests run the program as a child process in a
// scratch directory where velta.txt is already blocked, then compare its output, its exit status
// and what is left on disk. Others call the open, write and close functions directly, and the last
// ones hand Windows error numbers straight to the two mapping functions. The child-process tests
// share a helper that builds the expected output by cutting a stored transcript before its summary
// and adding the fatal line.
std::string ExpectedTranscript(const char* fixture, int code) {
  const std::string transcript = Fixture(fixture);
  // Searches from the last "Solution set:", so blank lines earlier in the transcript cannot match.
  // The fixture must hold both markers, because npos + 2 wraps round to 1 and would keep a single
  // character.
  const std::size_t summary = transcript.find("\r\n\r\n", transcript.rfind("Solution set:"));
  // The + 2 keeps the first CR LF of the blank-line pair, so the last kept line stays terminated
  // and the fatal line follows it directly.
  return transcript.substr(0, summary + 2) + "Fatal error  " + std::to_string(code) + " \r\n";
}

TEST(ReportFailureWindows, DirectoryNamedLikeTheReport) {
  TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("velta.txt")));
  const test::ProcessResult run = test::RunProcess(VELTA_BINARY, "24\n", dir.Path());
  EXPECT_EQ(run.out, ExpectedTranscript("N24.transcript", 75));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("velta.txt")));
}

// The file seam's own calls, on names that fail as the program's report would.
TEST(ReportFileSeam, CreateFailsWithTheFaultOfItsError) {
  TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("velta.txt")));
  test::WriteFile(dir.File("held.txt"), "held");
  // A share mode of 0 makes later opens of held.txt fail with a sharing violation until this
  // handle is closed.
  const HANDLE held =
      CreateFileA(dir.File("held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  struct Case {
    std::string name;
    FaultCode fault;
    std::string cause;  // the host's, in words
  };
  const Case cases[] = {
      {dir.File("missing/velta.txt"), fault::kPathNotFound, "its directory does not exist"},
      {dir.File("velta.txt"), fault::kPathFileAccessError, "access denied"},
      {dir.File("held.txt"), fault::kPermissionDenied, "in use by another program"},
  };
  for (const Case& c : cases) {
    ReportFileHandle file = kNoReportFile;
    bool regular = false;
    const ReportFault f = OpenReportFile(c.name.c_str(), file, regular);
    EXPECT_EQ(f.code, c.fault) << c.name;
    // A null cause is compared as an empty string, so a missing cause shows up as a mismatch
    // instead of a null dereference.
    EXPECT_EQ(f.cause != nullptr ? f.cause : "", c.cause) << c.name;
    // A failed open must leave the caller without a handle to close.
    EXPECT_EQ(file, kNoReportFile) << c.name;
  }
  CloseHandle(held);
}

TEST(ReportFileSeam, WritesBytesUntranslated) {
  TempDir dir;
  const std::string name = dir.File("velta.txt");
  // 2000 bytes is far more than the 13 written below, so an open that did not truncate would leave
  // a tail of x's.
  test::WriteFile(name, std::string(2000, 'x'));
  ReportFileHandle file = kNoReportFile;
  bool regular = false;
  ASSERT_EQ(OpenReportFile(name.c_str(), file, regular).code, fault::kNone);
  EXPECT_TRUE(regular);
  // The literal is split because a hex escape takes every hex digit after it, so "\xfb4" would be
  // read as one escape. The lone line feed and the 0x1A byte would expose a text-mode stream,
  // which turns the first into CR LF and can treat the second as end of file.
  const std::string bytes =
      "4-\xfb"
      "4= 1 \r\n\n\x1a\r";
  EXPECT_EQ(WriteReportFile(file, bytes.data(), bytes.size()).code, fault::kNone);
  EXPECT_EQ(CloseReportFile(file).code, fault::kNone);
  EXPECT_EQ(ReadFile(name), bytes) << "an older, longer file is replaced";
}

TEST(ReportFailureWindows, ReportHeldOpenByAnotherProgram) {
  TempDir dir;
  const std::string report = dir.File("velta.txt");
  const std::string old = "an older report\r\n";
  test::WriteFile(report, old);
  // Opened with no sharing at all, as a program that locks its file does.
  const HANDLE held = CreateFileA(report.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const test::ProcessResult run = test::RunProcess(VELTA_BINARY, "24\n", dir.Path());
  // Closed only after the run, so the lock covers all of it, and before ReadFile, which the same
  // lock would block.
  CloseHandle(held);
  EXPECT_EQ(run.out, ExpectedTranscript("N24.transcript", 70));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(ReadFile(report), old);
}

TEST(ReportFailureWindows, ExistingReadOnlyReport) {
  TempDir dir;
  const std::string report = dir.File("velta.txt");
  const std::string old = "an older report\r\n";
  test::WriteFile(report, old);
  ASSERT_TRUE(SetFileAttributesA(report.c_str(), FILE_ATTRIBUTE_READONLY));
  // Opening for writing shows whether the attribute is enforced here; OPEN_EXISTING leaves the
  // contents untouched.
  const HANDLE probe = CreateFileA(report.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    SetFileAttributesA(report.c_str(), FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "a read-only file takes writes here (wine running as root); the error map "
                    "below covers it";
  }
  const test::ProcessResult run = test::RunProcess(VELTA_BINARY, "24\n", dir.Path());
  // Cleared before the checks, since Windows refuses to delete a read-only file.
  SetFileAttributesA(report.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(run.out, ExpectedTranscript("N24.transcript", 75));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(ReadFile(report), old);
}

struct ErrorCase {
  const char* name;
  DWORD error;
  FaultCode fault;
};

// The same error can map differently by stage: ERROR_DISK_FULL gives kTooManyFiles when creating
// but kDiskFull when writing, and ERROR_LOCK_VIOLATION gives kPermissionDenied here but
// kPathFileAccessError there.
TEST(ReportFaultMap, CreatingTheFile) {
  const ErrorCase cases[] = {
      {"missing directory", ERROR_PATH_NOT_FOUND, fault::kPathNotFound},
      {"no handle free", ERROR_TOO_MANY_OPEN_FILES, fault::kTooManyFiles},
      {"no room for the entry", ERROR_DISK_FULL, fault::kTooManyFiles},
      {"held open elsewhere", ERROR_SHARING_VIOLATION, fault::kPermissionDenied},
      {"locked elsewhere", ERROR_LOCK_VIOLATION, fault::kPermissionDenied},
      {"read-only file or a directory", ERROR_ACCESS_DENIED, fault::kPathFileAccessError},
      {"write-protected medium", ERROR_WRITE_PROTECT, fault::kPathFileAccessError},
      {"bad name", ERROR_INVALID_NAME, fault::kPathFileAccessError},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(ReportCreateFault(static_cast<long>(c.error)), c.fault) << c.name;
  }
}

TEST(ReportFaultMap, WritingOrClosingTheFile) {
  const ErrorCase cases[] = {
      {"disk full", ERROR_DISK_FULL, fault::kDiskFull},
      {"disk full for the handle", ERROR_HANDLE_DISK_FULL, fault::kDiskFull},
      {"access denied", ERROR_ACCESS_DENIED, fault::kPathFileAccessError},
      {"lock violation", ERROR_LOCK_VIOLATION, fault::kPathFileAccessError},
      {"device gone", ERROR_NOT_READY, fault::kPathFileAccessError},
  };
  for (const ErrorCase& c : cases) {
    // The last two arguments are bytes stored and bytes asked for; here nothing of a 512-byte
    // block was stored.
    EXPECT_EQ(ReportWriteFault(static_cast<long>(c.error), 0, 512), c.fault) << c.name;
  }
  // A write that stores fewer bytes than asked without an error is a full disk.
  EXPECT_EQ(ReportWriteFault(0, 100, 512), fault::kDiskFull);
  EXPECT_EQ(ReportWriteFault(0, 0, 512), fault::kDiskFull);
  // A full count with no error is the one combination here that yields no fault.
  EXPECT_EQ(ReportWriteFault(0, 512, 512), fault::kNone);
}

}  // namespace
}  // namespace velta
