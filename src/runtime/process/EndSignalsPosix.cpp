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
// elsewhere: the keys, kill, the timers, the CPU-time limit. The program's own
// faults (SIGSEGV and the like) keep their default action; SIGPIPE is a
// failing write; SIGXFSZ is ignored.
constexpr int kEndSignals[] = {
    SIGINT,    SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU,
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
// and whether every later one waits for the hold's end too.
volatile std::sig_atomic_t endSignal = 0;
volatile std::sig_atomic_t holdEvery = 0;
bool hangUpIgnored = false;  // SIGHUP ignored at the start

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
    // A hold around work that always finishes keeps every later one waiting.
    if (holdEvery != 0 && HoldInForce()) {
      errno = savedErrno;
      return;
    }
    // The second one: what holds the first up is left as it is.
    RestoreTerminal();
    RaiseByDefault(signal);
  }
  endSignal = signal;
  // Otherwise the outermost HoldSection acts on it when it ends.
  if (!DeferToHoldEnd()) EndBySignal(signal);
  errno = savedErrno;
}

void ActOnPendingEndSignal() {
  if (endSignal != 0 && !HoldInForce()) EndBySignal(endSignal);
}

// The quit key ends the program as the quit signal ends it, unless that is
// ignored.
void QuitByKey() { ::kill(0, SIGQUIT); }

}  // namespace

void InstallEndSignalHandlers() {
  AddHoldReleaseHook(ActOnPendingEndSignal);
  SetQuitHook(QuitByKey);
  SetHangUpHook(EndByHangUp);
  struct sigaction action {};
  action.sa_handler = HandleEndSignal;
  ::sigemptyset(&action.sa_mask);
  for (const int signal : kEndSignals) ::sigaddset(&action.sa_mask, signal);
  // No SA_RESTART: a read interrupted by Ctrl-C must come back to the reader.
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
  // From a handler the terminating signals are blocked: let them in, so that a
  // second one can cut short a flush that a stalled console holds up. SIGPIPE
  // is held instead: a reader that has gone must not make it an end by SIGPIPE.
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

void EndByHangUp() {
  if (!hangUpIgnored) RaiseByDefault(SIGHUP);
  ::_exit(kExitHangUp);
}

int PendingEndSignal() { return endSignal; }

void EndIfBreakCameAsSignal() {
  if (BreakRequested()) EndBySignal(SIGINT);
}

}  // namespace velta
