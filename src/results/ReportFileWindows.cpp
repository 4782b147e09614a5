#include <windows.h>

#include "results/ReportFile.h"

namespace velta {

namespace {

// The seam carries the handle as an integer, as the C runtime's _get_osfhandle does.
HANDLE HandleOf(ReportFileHandle file) {
  return reinterpret_cast<HANDLE>(file);  // NOLINT(performance-no-int-to-ptr)
}

// The error code of the call that failed just now, before anything can change it.
long LastError() { return static_cast<long>(::GetLastError()); }

}  // namespace

FaultCode ReportCreateFault(long error) {
  switch (error) {
    case ERROR_PATH_NOT_FOUND:
      return fault::kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_DISK_FULL:
      return fault::kTooManyFiles;
    // Another program holds the file open, or it is a running program.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return fault::kPermissionDenied;
    default:
      return fault::kPathFileAccessError;
  }
}

FaultCode ReportWriteFault(long error, std::size_t stored, std::size_t asked) {
  if (error == 0) return stored < asked ? fault::kDiskFull : fault::kNone;
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return fault::kDiskFull;
    default:
      return fault::kPathFileAccessError;
  }
}

namespace {

// The host's error in the few words of the fatal fault's explanation.
struct ErrorCause {
  DWORD error;
  const char* cause;
};
constexpr ErrorCause kErrorCauses[] = {
    {ERROR_PATH_NOT_FOUND, "its directory does not exist"},
    {ERROR_TOO_MANY_OPEN_FILES, "too many files open"},
    {ERROR_DISK_FULL, "no room for a new entry"},
    {ERROR_SHARING_VIOLATION, "in use by another program"},
    {ERROR_LOCK_VIOLATION, "in use by another program"},
    {ERROR_ACCESS_DENIED, "access denied"},
    {ERROR_WRITE_PROTECT, "read-only medium"},
    {ERROR_INVALID_NAME, "name not valid"},
    {ERROR_FILENAME_EXCED_RANGE, "name too long"},
    {ERROR_NO_DATA, "its reader has gone"},
    {ERROR_BROKEN_PIPE, "its reader has gone"},
};

}  // namespace

const char* ReportErrorCause(long error) {
  for (const ErrorCause& known : kErrorCauses) {
    if (static_cast<long>(known.error) == error) return known.cause;
  }
  return nullptr;
}

ReportFault OpenReportFile(const char* name, ReportFileHandle& file, bool& regular) {
  // Binary by nature: WriteFile stores the bytes as given, CR LF and byte 251
  // included. The open itself replaces an existing file: no console control
  // event can come between, since every one of them waits for the hold.
  const HANDLE handle = ::CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const long error = LastError();
    file = kNoReportFile;
    return {ReportCreateFault(error), ReportErrorCause(error)};
  }
  file = reinterpret_cast<ReportFileHandle>(handle);
  regular = ::GetFileType(handle) == FILE_TYPE_DISK;
  return {};
}

// The open has emptied it already.
ReportFault EmptyReportFile(ReportFileHandle&) { return {}; }

ReportFault WriteReportFile(ReportFileHandle& file, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const DWORD asked = static_cast<DWORD>(size - done);
    DWORD stored = 0;
    const BOOL written = ::WriteFile(HandleOf(file), data + done, asked, &stored, nullptr);
    if (!written || stored < asked) {
      const long error = written ? 0 : LastError();
      const ReportFault f{ReportWriteFault(error, stored, asked), ReportErrorCause(error)};
      ::CloseHandle(HandleOf(file));
      file = kNoReportFile;
      return f;
    }
    done += stored;
  }
  return {};
}

ReportFault CloseReportFile(ReportFileHandle& file) {
  const BOOL closed = ::CloseHandle(HandleOf(file));
  const long error = closed ? 0 : LastError();
  file = kNoReportFile;
  if (closed) return {};
  return {ReportWriteFault(error, 0, 0), ReportErrorCause(error)};
}

}  // namespace velta
