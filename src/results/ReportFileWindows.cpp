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

FaultCode CreateReportFile(const char* name, ReportFileHandle& file) {
  // Binary by nature: WriteFile stores the bytes as given, CR LF and byte 251 included.
  const HANDLE handle = ::CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    file = kNoReportFile;
    return ReportCreateFault(LastError());
  }
  file = reinterpret_cast<ReportFileHandle>(handle);
  return fault::kNone;
}

FaultCode WriteReportFile(ReportFileHandle& file, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const DWORD asked = static_cast<DWORD>(size - done);
    DWORD stored = 0;
    const BOOL written = ::WriteFile(HandleOf(file), data + done, asked, &stored, nullptr);
    if (!written || stored < asked) {
      const FaultCode f = ReportWriteFault(written ? 0 : LastError(), stored, asked);
      ::CloseHandle(HandleOf(file));
      file = kNoReportFile;
      return f;
    }
    done += stored;
  }
  return fault::kNone;
}

FaultCode CloseReportFile(ReportFileHandle& file) {
  const BOOL closed = ::CloseHandle(HandleOf(file));
  const long error = closed ? 0 : LastError();
  file = kNoReportFile;
  return closed ? fault::kNone : ReportWriteFault(error, 0, 0);
}

}  // namespace velta
