#pragma once

namespace velta {

// Takes over the terminating signals that whoever started the program has not
// ignored (nohup), and ignores SIGXFSZ: a file grown to its size limit then
// refuses the write with EFBIG, which is fault 61 for the report and 57 for
// the console, instead of ending the run.
//
// A terminating signal gives the terminal back, flushes everything the console
// holds and ends the process by that same signal with its default action, so
// whoever started the program sees the signal. It waits while the console is in
// the middle of changing or writing its buffer, or while an EndSignalHold is in
// force, and acts as soon as that is over. A second one while the first waits
// ends the program at once, so that a console or a report file that takes no
// more bytes cannot keep it alive. SIGINT while a line is read is a Break
// instead.
void InstallEndSignalHandlers();

// The end by `signal` described above, also outside a handler.
[[noreturn]] void EndBySignal(int signal);

// The terminal the program reads or writes has hung up: the end by SIGHUP
// with its default action, or where SIGHUP is ignored with status 129. Nothing
// is given back or written out: the terminal is gone, and so is the report
// of a search that it cuts short.
[[noreturn]] void EndByHangUp();

// The terminating signal that waits to act; 0 when none does.
int PendingEndSignal();

// Acts on a waiting terminating signal when nothing holds it any longer; the
// console calls it when it leaves a busy section.
void ActOnPendingEndSignal();

// While one lives, terminating signals wait; the last one to go lets a waiting
// signal act. Around the report, so that a signal never leaves a partial one.
// A second signal while the first waits ends the program at once, unless the
// work held is sure to finish (HoldEverySignal).
class EndSignalHold {
 public:
  EndSignalHold();
  ~EndSignalHold();
  EndSignalHold(const EndSignalHold&) = delete;
  EndSignalHold& operator=(const EndSignalHold&) = delete;
};

// While on, for work inside an EndSignalHold that is sure to finish (a report
// going to a regular file, whose writes never wait on a reader): every later
// terminating signal waits for the outermost hold's end too, as the first does.
void HoldEverySignal(bool on);

// The time in which a line is being read: a SIGINT there does not end the
// program but asks the reader to end the line with a Break.
class ReadingLine {
 public:
  ReadingLine();
  ~ReadingLine();
  ReadingLine(const ReadingLine&) = delete;
  ReadingLine& operator=(const ReadingLine&) = delete;
};

// True once a SIGINT has come during the current or last ReadingLine.
bool BreakRequested();

// The console's busy sections as an end on a thread of its own sees them: the
// Windows console's control events end the program from the handler's thread,
// which waits until the main thread has left them and then keeps it out. A
// signal handler interrupts the thread it runs on, so on POSIX the console's
// busy count alone holds it up and these cost nothing.
#ifdef _WIN32
void EnterConsoleBusy();
void LeaveConsoleBusy();
#else
inline void EnterConsoleBusy() {}
inline void LeaveConsoleBusy() {}
#endif

}  // namespace velta
