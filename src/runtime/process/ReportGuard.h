#pragma once
#include "runtime/Hold.h"

// The signals around the report, in one place: velta.txt is either left as it
// was or written whole, whatever comes meanwhile.
namespace velta {

// For as long as the report is written. A signal that ends or stops the
// program waits for the guard's end (a HoldSection), and acts then, after
// everything below is given back.
class ReportGuard {
 public:
  ReportGuard() = default;
  ~ReportGuard();
  ReportGuard(const ReportGuard&) = delete;
  ReportGuard& operator=(const ReportGuard&) = delete;

  // Once velta.txt is open, before a byte of it changes: SIGPIPE is ignored,
  // so that a FIFO's reader that goes is a write that fails; and for a
  // `regular` file, whose writes never wait, every later end signal waits for
  // the guard's end too, so that nothing cuts the report short once the old
  // file is emptied. A FIFO or a device may wait for ever: a later signal
  // still ends the program there.
  void FileOpened(bool regular);

 private:
  HoldSection hold_;
  bool opened_ = false;
  bool holdsEvery_ = false;
};

}  // namespace velta
