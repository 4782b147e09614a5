#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "results/ReportFile.h"
#include "runtime/process/EndSignals.h"
#include "runtime/process/FaultPolicy.h"

namespace velta {

FaultCode ReportCreateFault(long error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return fault::kPathNotFound;
    case EMFILE:
    case ENFILE:
    case ENOSPC:
      return fault::kTooManyFiles;
    case ETXTBSY:
      return fault::kPermissionDenied;
    default:
      return fault::kPathFileAccessError;
  }
}

FaultCode ReportWriteFault(long error, std::size_t stored, std::size_t asked) {
  if (error == 0) return stored < asked ? fault::kDiskFull : fault::kNone;
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return fault::kDiskFull;
    default:
      return fault::kPathFileAccessError;
  }
}

namespace {

// The host's error in the few words of the fatal fault's explanation.
struct ErrorCause {
  int error;
  const char* cause;
};
constexpr ErrorCause kErrorCauses[] = {
    {ENOENT, "its directory does not exist"},
    {ENOTDIR, "a part of its path is not a directory"},
    {EMFILE, "too many files open"},
    {ENFILE, "too many files open in the system"},
    {ENOSPC, "no room for a new entry"},
    {ETXTBSY, "a running program's file"},
    {EACCES, "permission denied"},
    {EPERM, "operation not permitted"},
    {EROFS, "read-only file system"},
    {EISDIR, "a directory of that name"},
    {ELOOP, "too many symbolic links"},
    {ENAMETOOLONG, "name too long"},
    {EPIPE, "its reader has gone"},
    {EIO, "input/output error"},
};

void NoteCauseOf(int error) {
  const char* cause = nullptr;
  for (const ErrorCause& known : kErrorCauses) {
    if (known.error == error) cause = known.cause;
  }
  NoteFaultCause(cause);
}

// SIGPIPE's disposition before the report, given back at its close.
struct sigaction pipeBefore {};

// While the report is written SIGPIPE is ignored, not merely blocked (a
// pending one would end the program later): a FIFO's reader that has gone is
// then a write that fails with EPIPE, fault 75.
void IgnorePipeSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &pipeBefore);
}

// What the open set up for the writes, undone at the close.
void AfterClose() {
  ::sigaction(SIGPIPE, &pipeBefore, nullptr);
  HoldEverySignal(false);
}

void CloseAfterFailure(ReportFileHandle& file) {
  ::close(static_cast<int>(file));
  file = kNoReportFile;
  AfterClose();
}

}  // namespace

FaultCode CreateReportFile(const char* name, ReportFileHandle& file) {
  // Opening a FIFO waits for its reader. A signal that ends the program ends
  // that wait, and the fault it leaves is never shown.
  int fd;
  do {
    fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR && PendingEndSignal() == 0);
  file = fd;
  if (fd < 0) {
    const int error = errno;
    NoteCauseOf(error);
    return ReportCreateFault(error);
  }
  IgnorePipeSignal();
  // A regular file always takes its bytes or refuses them: its report is
  // finished whatever signals come. Anything else (a FIFO, a device) may wait
  // for ever, and a second signal still ends the program there.
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) HoldEverySignal(true);
  return fault::kNone;
}

FaultCode WriteReportFile(ReportFileHandle& file, const char* data, std::size_t size) {
  const int fd = static_cast<int>(file);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = ::write(fd, data + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 || static_cast<std::size_t>(written) < size - done) {
      // A short write is a full disk; what the disk took stays in the file.
      if (written < 0) NoteCauseOf(errno);
      const FaultCode f = written < 0
                              ? ReportWriteFault(errno, 0, size - done)
                              : ReportWriteFault(0, static_cast<std::size_t>(written), size - done);
      CloseAfterFailure(file);
      return f;
    }
    done += static_cast<std::size_t>(written);
  }
  return fault::kNone;
}

FaultCode CloseReportFile(ReportFileHandle& file) {
  const int result = ::close(static_cast<int>(file));
  if (result < 0) NoteCauseOf(errno);
  file = kNoReportFile;
  AfterClose();
  return result < 0 && errno != EINTR ? ReportWriteFault(errno, 0, 0) : fault::kNone;
}

}  // namespace velta
