#include "results/ReportWriter.h"

#include <cstring>
#include <string_view>

#include "results/ReportFile.h"
#include "results/SolutionTable.h"
#include "runtime/console/FormatNumber.h"

namespace velta {

namespace {

constexpr char kReportName[] = VELTA_REPORT_NAME;
constexpr std::size_t kReportBufferSize = 512;

ReportBlockHook blockHook = nullptr;

// The report's file with its 512-byte buffer. A failing write closes the file
// before the fault is handed back.
class ReportFile {
 public:
  FaultCode Open() { return CreateReportFile(kReportName, file_); }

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
    return CloseReportFile(file_);
  }

 private:
  FaultCode Drain() {
    if (blockHook != nullptr) blockHook(blocks_++);
    if (const FaultCode f = WriteReportFile(file_, buffer_, used_)) return f;
    used_ = 0;
    return fault::kNone;
  }

  ReportFileHandle file_ = kNoReportFile;
  char buffer_[kReportBufferSize];
  std::size_t used_ = 0;
  int blocks_ = 0;
};

}  // namespace

void SetReportBlockHook(ReportBlockHook hook) { blockHook = hook; }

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
