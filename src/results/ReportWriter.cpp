#include "results/ReportWriter.h"

#include <cstring>
#include <string_view>

#include "results/ReportFile.h"
#include "results/SolutionTable.h"
#include "runtime/console/FormatNumber.h"
#include "runtime/process/ReportGuard.h"

namespace velta {

namespace {

constexpr char kReportName[] = VELTA_REPORT_NAME;
constexpr std::size_t kReportBufferSize = 512;

ReportBlockHook blockHook = nullptr;
ReportOpenHook openHook = nullptr;

// The report's file with its 512-byte buffer. A failing write closes the file
// before the fault is handed back.
class ReportFile {
 public:
  // Opened, then guarded, and only then emptied: a signal at any moment
  // leaves either the old file or, once the guard holds, the whole report.
  ReportFault Open(ReportGuard& guard) {
    bool regular = false;
    if (const ReportFault f = OpenReportFile(kReportName, file_, regular)) return f;
    if (openHook != nullptr) openHook();
    guard.FileOpened(regular);
    // A FIFO or a device has nothing to empty.
    return regular ? EmptyReportFile(file_) : ReportFault{};
  }

  ReportFault Put(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t room = kReportBufferSize - used_;
      const std::size_t n = bytes.size() < room ? bytes.size() : room;
      std::memcpy(buffer_ + used_, bytes.data(), n);
      used_ += n;
      bytes.remove_prefix(n);
      if (used_ == kReportBufferSize) {
        if (const ReportFault f = Drain()) return f;
      }
    }
    return {};
  }

  ReportFault Close() {
    if (const ReportFault f = Drain()) return f;
    return CloseReportFile(file_);
  }

 private:
  ReportFault Drain() {
    if (blockHook != nullptr) blockHook(blocks_++);
    if (const ReportFault f = WriteReportFile(file_, buffer_, used_)) return f;
    used_ = 0;
    return {};
  }

  ReportFileHandle file_ = kNoReportFile;
  char buffer_[kReportBufferSize];
  std::size_t used_ = 0;
  int blocks_ = 0;
};

}  // namespace

void SetReportBlockHook(ReportBlockHook hook) { blockHook = hook; }
void SetReportOpenHook(ReportOpenHook hook) { openHook = hook; }

ReportFault WriteReport(const SolutionTable& table) {
  // Left only once the file is closed, or given up after a failure: a signal
  // that came meanwhile acts then, before the fault is seen.
  ReportGuard guard;
  ReportFile file;
  if (const ReportFault f = file.Open(guard)) return f;
  static constexpr char kFreeSlot[kSlotWidth] = {};
  for (std::int16_t k = 1; k <= table.TargetCount(); ++k) {
    std::string_view text = table.SlotText(k);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text == std::string_view(kFreeSlot, kSlotWidth)) text = "<none>";
    NumberText number = FormatNumber(k, NumberKind::Single);
    number.bytes[number.length++] = ' ';
    if (const ReportFault f = file.Put(text)) return f;
    if (const ReportFault f = file.Put("=")) return f;
    if (const ReportFault f = file.Put(number.View())) return f;
    if (const ReportFault f = file.Put("\r\n")) return f;
  }
  return file.Close();
}

}  // namespace velta
