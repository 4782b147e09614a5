#include "runtime/process/ReportGuard.h"

#include "runtime/process/EndSignals.h"

namespace velta {

void ReportGuard::FileOpened(bool regular) {
  opened_ = true;
  IgnorePipeSignal(true);
  holdsEvery_ = regular;
  if (regular) HoldEverySignal(true);
}

// Given back before the hold ends (hold_ goes last): the end that waits for it
// then has SIGPIPE's action of before, and a later signal cuts it short again
// where its output waits.
ReportGuard::~ReportGuard() {
  if (holdsEvery_) HoldEverySignal(false);
  if (opened_) IgnorePipeSignal(false);
}

}  // namespace velta
