#include <poll.h>
#include <signal.h>
#include <unistd.h>  // _exit

#include <atomic>
#include <cerrno>
#include <csignal>

#include "runtime/Hold.h"
#include "runtime/input/InputEvents.h"
#include "runtime/input/ProgramInput.h"
#include "runtime/input/Terminal.h"
#include "runtime/process/EndSignals.h"
#include "runtime/process/ProgramEnd.h"

namespace velta {

namespace {

// The signals whose default action ends the process and that come from
// elsewhere: the keys, kill, the timers, the CPU-time limit, and SIGPIPE,
// whether a write to a reader that has gone raises it or it is sent. The
// program's own faults (SIGSEGV and the like) keep their default action;
// SIGXFSZ is ignored.
constexpr int kEndSignals[] = {
    SIGINT,    SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Shared with the signal handler: the terminating signal that waits or acts,
// the first that came after it, and whether every later one waits for the
// hold's end too.
volatile std::sig_atomic_t endSignal = 0;
volatile std::sig_atomic_t laterSignal = 0;
volatile std::sig_atomic_t holdEvery = 0;
bool hangUpIgnored = false;  // SIGHUP ignored at the start
struct sigaction pipeBefore {};  // SIGPIPE's action before the report ignored it

// The end signals that may cut a wait for the output short: all but SIGPIPE,
// which a failing write of the end itself would raise.
sigset_t LaterEndSignals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int signal : kEndSignals) {
    if (signal != SIGPIPE) ::sigaddset(&set, signal);
  }
  return set;
}

[[noreturn]] void RaiseByDefault(int signal) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  ::sigemptyset(&byDefault.sa_mask);
  ::sigaction(signal, &byDefault, nullptr);
  sigset_t only;
  ::sigemptyset(&only);
  ::sigaddset(&only, signal);
  ::raise(signal);  // within a handler it waits for the unblock below
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::_exit(128 + signal);  // not reached: by default each of these signals ends the process
}

void HandleEndSignal(int signal) {
  const int savedErrno = errno;
  if (signal == SIGINT && ReadingLineNow()) {
    // The interrupted read returns and the reader ends the line with a Break.
    RequestBreak();
    return;
  }
  if (endSignal != 0) {
    // A later one acts only where a write waits for its device (the write
    // gate), never before the write was tried: so two signals at once end
    // the program as one does.
    if (laterSignal == 0) laterSignal = signal;
    errno = savedErrno;
    return;
  }
  endSignal = signal;
  // Otherwise the outermost HoldSection acts on it when it ends.
  if (!DeferToHoldEnd()) EndBySignal(signal);
  errno = savedErrno;
}

void ActOnPendingEndSignal() {
  if (endSignal != 0 && !HoldInForce()) EndBySignal(endSignal);
}

// The write gate while an end waits: the later end signals are let in only
// while the device takes no bytes, so that one of them cuts short a write
// that waits (a pipe nobody reads, a stopped terminal) and nothing else. A
// device that fails is a write to try: the write tells how.
void WaitForOutputDevice(int fd) {
  if (endSignal == 0) return;
  const sigset_t later = LaterEndSignals();
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &later, &before);
  sigset_t open = before;
  for (const int signal : kEndSignals) {
    if (signal != SIGPIPE) ::sigdelset(&open, signal);
  }
  for (;;) {
    pollfd ready{fd, POLLOUT, 0};
    const int n = ::poll(&ready, 1, 0);
    if (n > 0) break;
    if (n == 0 && laterSignal != 0 && holdEvery == 0) {
      // What holds the first up is left as it is.
      ReleaseTerminal();
      RaiseByDefault(laterSignal);
    }
    if (n == 0) ::ppoll(&ready, 1, nullptr, &open);
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The quit key ends the program as the quit signal ends it, unless that is
// ignored.
void QuitByKey() { ::kill(0, SIGQUIT); }

}  // namespace

void InstallEndSignalHandlers() {
  AddHoldReleaseHook(ActOnPendingEndSignal);
  SetWriteGate(WaitForOutputDevice);
  SetQuitHook(QuitByKey);
  SetHangUpHook(EndByHangUp);
  struct sigaction action {};
  action.sa_handler = HandleEndSignal;
  ::sigemptyset(&action.sa_mask);
  for (const int signal : kEndSignals) ::sigaddset(&action.sa_mask, signal);
  // No SA_RESTART: a read interrupted by Ctrl-C must come back to the reader,
  // and a write that waits must come back to its gate.
  action.sa_flags = 0;
  for (const int signal : kEndSignals) {
    struct sigaction previous {};
    ::sigaction(signal, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) {
      if (signal == SIGHUP) hangUpIgnored = true;
      continue;
    }
    ::sigaction(signal, &action, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

// Everything here is safe in a signal handler: sigprocmask, tcsetattr, write
// and raise. It runs only where no HoldSection is in force.
void EndBySignal(int signal) {
  if (endSignal == 0) endSignal = signal;
  // From a handler the terminating signals are blocked: let them in, so that
  // a later one can cut short a flush that a stalled console holds up (at
  // the write gate, once the write waits). SIGPIPE is held instead: a reader
  // that has gone must not make it an end by SIGPIPE.
  sigset_t mask;
  ::sigprocmask(SIG_SETMASK, nullptr, &mask);
  for (const int end : kEndSignals) ::sigdelset(&mask, end);
  ::sigaddset(&mask, SIGPIPE);
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  // At the prompt, or right after its "*Break*", the line is still open.
  GiveTerminalBack(ReadingLineNow() || BreakRequested());
  RaiseByDefault(signal);
}

void HoldEverySignal(bool on) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  holdEvery = on ? 1 : 0;
}

void IgnorePipeSignal(bool on) {
  if (on) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &pipeBefore);
  } else {
    ::sigaction(SIGPIPE, &pipeBefore, nullptr);
  }
}

void EndByHangUp() {
  if (!hangUpIgnored) RaiseByDefault(SIGHUP);
  ::_exit(kExitHangUp);
}

int PendingEndSignal() { return endSignal; }

void EndIfBreakCameAsSignal() {
  if (BreakRequested()) EndBySignal(SIGINT);
}

}  // namespace velta
