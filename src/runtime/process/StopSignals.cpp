#include "runtime/process/StopSignals.h"

#include <signal.h>

#include <cerrno>

#include "runtime/console/ConsoleOut.h"

namespace velta {

namespace {

// Shared with the signal handlers.
volatile std::sig_atomic_t stopPending = 0;  // a SIGTSTP that waits for the console
volatile std::sig_atomic_t continued = 0;
TerminalRestoreFn terminalResume = nullptr;

// Safe in a signal handler, where the console is not busy.
void StopBySignal() {
  stopPending = 0;
  GiveTerminalBack();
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
  if (terminalResume != nullptr) terminalResume();
  if (ConsoleOut* console = ProgramConsole()) console->ResumeOnSignal();
}

void HandleStopSignal(int) {
  const int savedErrno = errno;
  if (ProgramConsoleBusy()) {
    stopPending = 1;  // the console's busy section stops the program when it ends
  } else {
    StopBySignal();
  }
  errno = savedErrno;
}

// After any stop: SIGTSTP's, or one that gave no warning (SIGSTOP), after
// which the shell may have set the terminal's mode to its own.
void HandleContinueSignal(int) {
  const int savedErrno = errno;
  if (terminalResume != nullptr) terminalResume();
  continued = 1;
  errno = savedErrno;
}

}  // namespace

bool InstallStopHandlers(TerminalRestoreFn resume) {
  struct sigaction previous {};
  ::sigaction(SIGTSTP, nullptr, &previous);
  if (previous.sa_handler == SIG_IGN) return false;
  terminalResume = resume;
  struct sigaction action {};
  ::sigemptyset(&action.sa_mask);
  // Restarted calls: a stop in the search or the report write changes nothing
  // there, while a line reader's wait for a key still returns.
  action.sa_flags = SA_RESTART;
  action.sa_handler = HandleStopSignal;
  ::sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = HandleContinueSignal;
  ::sigaction(SIGCONT, &action, nullptr);
  return true;
}

void ActOnPendingStop() {
  if (stopPending != 0 && !ProgramConsoleBusy()) StopBySignal();
}

bool TakeContinued() {
  const bool was = continued != 0;
  continued = 0;
  return was;
}

bool ContinuedSince() { return continued != 0; }

}  // namespace velta
