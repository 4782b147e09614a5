#pragma once

// The end of the program by a signal, or on Windows by a console control event.
namespace velta {

// On POSIX: takes over the terminating signals that whoever started the
// program has not ignored (nohup), and ignores SIGXFSZ: a file grown to its
// size limit then refuses the write with EFBIG, which is fault 61 for the
// report and 57 for the console, instead of ending the run.
//
// A terminating signal gives the terminal back, flushes everything the console
// holds and ends the process by that same signal with its default action, so
// whoever started the program sees the signal. SIGPIPE is one of them, sent
// or raised by a write whose reader has gone. Inside a HoldSection it is
// recorded and acts as soon as the outermost section is left. Any number of
// them at once end the program as the first does: a later one cuts the end
// short only where a write waits for a console or a report file that takes
// no more bytes, so that such a device cannot keep the program alive, and
// not even there when the work held is sure to finish (HoldEverySignal).
// SIGINT while a line is read is a break for the reader instead, and the quit
// key ends the program as SIGQUIT does.
//
// On Windows: the console's control events. Ctrl-C and Ctrl-Break while a line
// is read are a break for the reader; otherwise they end the program with
// status 130, and a closed window, a logoff or a shutdown with 129, from the
// handler's thread once the main thread has left the hold.
void InstallEndSignalHandlers();

// The end by `signal` described above, also outside a handler.
[[noreturn]] void EndBySignal(int signal);

// While on, for work inside the hold that is sure to finish (a report going
// to a regular file, whose writes never wait on a reader): every later
// terminating signal waits for the hold's end too, as the first does.
void HoldEverySignal(bool on);

// While on (the report is written), SIGPIPE is ignored, not merely held: a
// FIFO's reader that has gone is then a write that fails with EPIPE, and a
// SIGPIPE sent meanwhile is lost. Off gives its action back.
void IgnorePipeSignal(bool on);

// The terminal the program reads or writes has hung up: the end by SIGHUP
// with its default action, or where SIGHUP is ignored with status 129. Nothing
// is given back or written out: the terminal is gone, and so is the report
// of a search that it cuts short.
[[noreturn]] void EndByHangUp();

// The terminating signal that waits to act; 0 when none does.
int PendingEndSignal();

// A break that came as SIGINT, not as the key, ends by that signal; a
// console's control event ends like the key.
void EndIfBreakCameAsSignal();

}  // namespace velta
