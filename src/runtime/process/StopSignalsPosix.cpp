#include <signal.h>

#include <cerrno>
#include <csignal>

#include "runtime/Hold.h"
#include "runtime/console/ConsoleOut.h"
#include "runtime/input/InputEvents.h"
#include "runtime/input/ProgramInput.h"
#include "runtime/input/Terminal.h"
#include "runtime/process/ProgramEnd.h"
#include "runtime/process/StopSignals.h"

namespace velta {

namespace {

// A SIGTSTP that waits for the hold; shared with the signal handlers.
volatile std::sig_atomic_t stopPending = 0;

// The stop itself, by SIGTSTP's default action. Safe in a signal handler.
void StopByDefault() {
  struct sigaction byDefault {};
  struct sigaction handled {};
  byDefault.sa_handler = SIG_DFL;
  ::sigemptyset(&byDefault.sa_mask);
  ::sigaction(SIGTSTP, &byDefault, &handled);
  sigset_t only;
  sigset_t mask;
  ::sigemptyset(&only);
  ::sigaddset(&only, SIGTSTP);
  // Within the handler the stop waits for the unblock; where nothing may stop
  // the process (an orphaned process group) it goes on at once.
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &only, &mask);
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  ::sigaction(SIGTSTP, &handled, nullptr);
}

// Safe in a signal handler, where no HoldSection is in force. Once the end
// has begun the terminal is given back for good: the stop only stops, and
// the continue takes nothing again.
void StopBySignal() {
  stopPending = 0;
  if (EndBegun()) {
    StopByDefault();
    return;
  }
  // An end that comes meanwhile waits until the terminal is taken again, so
  // that nothing the console holds is written out twice.
  const HoldSection stopping;
  LendTerminal();
  StopByDefault();
  ResumeTerminal();
  if (ConsoleOut* console = ProgramConsole()) console->ResumeOnSignal();
}

void HandleStopSignal(int) {
  const int savedErrno = errno;
  stopPending = 1;
  // Inside the hold its outermost section stops the program when it ends.
  if (!DeferToHoldEnd()) StopBySignal();
  errno = savedErrno;
}

// After any stop: SIGTSTP's, or one that gave no warning (SIGSTOP), after
// which the shell may have set the terminal's mode to its own.
void HandleContinueSignal(int) {
  const int savedErrno = errno;
  ResumeTerminal();
  NoteContinued();
  errno = savedErrno;
}

void ActOnPendingStop() {
  if (stopPending != 0 && !HoldInForce()) StopBySignal();
}

// Ctrl-Z stops the program's process group as the terminal itself would.
void SuspendByKey() { ::kill(0, SIGTSTP); }

}  // namespace

bool InstallStopHandlers(const ConsoleOut& console) {
  // Nothing to give back at a stop when neither stream is a terminal.
  if (!TerminalInputOpen() && !console.IsTerminal()) return false;
  struct sigaction previous {};
  ::sigaction(SIGTSTP, nullptr, &previous);
  if (previous.sa_handler == SIG_IGN) return false;
  AddHoldReleaseHook(ActOnPendingStop);
  struct sigaction action {};
  ::sigemptyset(&action.sa_mask);
  // Restarted calls: a stop in the search or the report write changes nothing
  // there, while a line reader's wait for a key still returns.
  action.sa_flags = SA_RESTART;
  action.sa_handler = HandleStopSignal;
  ::sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = HandleContinueSignal;
  ::sigaction(SIGCONT, &action, nullptr);
  SetSuspendHook(SuspendByKey);
  return true;
}

}  // namespace velta
