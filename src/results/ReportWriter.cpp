#include "results/ReportWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "results/SolutionTable.h"
#include "runtime/ConsoleOut.h"
#include "runtime/EndSignals.h"

namespace velta {

namespace {

constexpr char kReportName[] = "velta.txt";
constexpr std::size_t kReportBufferSize = 512;

FaultCode OpenFault(int error) {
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

FaultCode WriteFault(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return fault::kDiskFull;
    default:
      return fault::kPathFileAccessError;
  }
}

// The report's file with its 512-byte buffer. A failing write closes the file
// before the fault is handed back.
class ReportFile {
 public:
  FaultCode Open() {
    // Opening a FIFO waits for its reader. A signal that ends the program
    // ends that wait, and the fault it leaves is never shown.
    do {
      fd_ = ::open(kReportName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd_ < 0 && errno == EINTR && PendingEndSignal() == 0);
    return fd_ < 0 ? OpenFault(errno) : fault::kNone;
  }

  FaultCode Put(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t room = kReportBufferSize - used_;
      const std::size_t n = bytes.size() < room ? bytes.size() : room;
      std::memcpy(buffer_ + used_, bytes.data(), n);
      used_ += n;
      bytes.remove_prefix(n);
      if (used_ == kReportBufferSize) {
        if (const FaultCode f = Drain()) return f;
      }
    }
    return fault::kNone;
  }

  FaultCode Close() {
    if (const FaultCode f = Drain()) return f;
    const int result = ::close(fd_);
    fd_ = -1;
    return result < 0 && errno != EINTR ? WriteFault(errno) : fault::kNone;
  }

 private:
  FaultCode Drain() {
    std::size_t done = 0;
    while (done < used_) {
      const ssize_t written = ::write(fd_, buffer_ + done, used_ - done);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0 || static_cast<std::size_t>(written) < used_ - done) {
        // A short write is a full disk; what the disk took stays in the file.
        const FaultCode f = written < 0 ? WriteFault(errno) : fault::kDiskFull;
        ::close(fd_);
        fd_ = -1;
        return f;
      }
      done += static_cast<std::size_t>(written);
    }
    used_ = 0;
    return fault::kNone;
  }

  int fd_ = -1;
  char buffer_[kReportBufferSize];
  std::size_t used_ = 0;
};

}  // namespace

FaultCode WriteReport(const SolutionTable& table) {
  ReportFile file;
  if (const FaultCode f = file.Open()) return f;
  static constexpr char kFreeSlot[kSlotWidth] = {};
  for (std::int16_t k = 1; k <= table.TargetCount(); ++k) {
    std::string_view text = table.SlotText(k);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text == std::string_view(kFreeSlot, kSlotWidth)) text = "<none>";
    NumberText number = FormatNumber(k, NumberKind::Single);
    number.bytes[number.length++] = ' ';
    if (const FaultCode f = file.Put(text)) return f;
    if (const FaultCode f = file.Put("=")) return f;
    if (const FaultCode f = file.Put(number.View())) return f;
    if (const FaultCode f = file.Put("\r\n")) return f;
  }
  return file.Close();
}

}  // namespace velta
