#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "results/ReportFile.h"
#include "runtime/Hold.h"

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

}  // namespace

const char* ReportErrorCause(long error) {
  for (const ErrorCause& known : kErrorCauses) {
    if (known.error == error) return known.cause;
  }
  return nullptr;
}

namespace {

ReportFault CreateFailure(int error) { return {ReportCreateFault(error), ReportErrorCause(error)}; }

void CloseAfterFailure(ReportFileHandle& file) {
  ::close(static_cast<int>(file));
  file = kNoReportFile;
}

}  // namespace

ReportFault OpenReportFile(const char* name, ReportFileHandle& file, bool& regular) {
  // Opening a FIFO waits for its reader. Only a signal that ends the program
  // interrupts that wait (the others restart it), and the hold acts on that
  // signal before the fault left here is seen.
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  file = fd;
  if (fd < 0) return CreateFailure(errno);
  // A file whose kind cannot be learnt is emptied as a regular one, as an
  // open that truncates would have done.
  struct stat status {};
  regular = ::fstat(fd, &status) != 0 || S_ISREG(status.st_mode);
  return {};
}

ReportFault EmptyReportFile(ReportFileHandle& file) {
  if (::ftruncate(static_cast<int>(file), 0) == 0) return {};
  const int error = errno;
  CloseAfterFailure(file);
  return CreateFailure(error);
}

ReportFault WriteReportFile(ReportFileHandle& file, const char* data, std::size_t size) {
  const int fd = static_cast<int>(file);
  std::size_t done = 0;
  while (done < size) {
    // A FIFO may wait for its reader: while an end waits, only as long as it
    // must.
    PassWriteGate(fd);
    const ssize_t written = ::write(fd, data + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 || static_cast<std::size_t>(written) < size - done) {
      // A short write is a full disk; what the disk took stays in the file.
      const int error = written < 0 ? errno : 0;
      const ReportFault f =
          written < 0 ? ReportFault{ReportWriteFault(error, 0, size - done), ReportErrorCause(error)}
                      : ReportFault{ReportWriteFault(0, static_cast<std::size_t>(written), size - done)};
      CloseAfterFailure(file);
      return f;
    }
    done += static_cast<std::size_t>(written);
  }
  return {};
}

ReportFault CloseReportFile(ReportFileHandle& file) {
  const int result = ::close(static_cast<int>(file));
  const int error = errno;
  file = kNoReportFile;
  if (result == 0 || error == EINTR) return {};
  return {ReportWriteFault(error, 0, 0), ReportErrorCause(error)};
}

}  // namespace velta
