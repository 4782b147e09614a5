#include "runtime/ProgramEnd.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "runtime/ConsoleOut.h"

namespace velta {

namespace {
ConsoleOut* programConsole = nullptr;
TerminalRestoreFn terminalRestore = nullptr;
bool ending = false;
// Shared with the signal handler.
volatile std::sig_atomic_t endSignal = 0;  // the terminating signal that waits or acts
volatile std::sig_atomic_t holdDepth = 0;  // EndSignalHolds in force
volatile std::sig_atomic_t stopPending = 0;  // a SIGTSTP that waits for the console
TerminalRestoreFn terminalResume = nullptr;

bool ConsoleBusy() { return programConsole != nullptr && programConsole->Busy(); }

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

// What the program leaves to whoever has the terminal next, at its end or at a
// stop: the input mode, everything written out, the attributes reset.
void GiveTerminalBack() {
  RestoreTerminal();
  if (programConsole != nullptr) programConsole->FinishOnSignal();
}

// Stops the process as SIGTSTP does by default and, once it is continued (or
// at once, where nothing may stop it), takes the terminal again.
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
  ::raise(SIGTSTP);  // within the handler it waits for the unblock below
  ::sigprocmask(SIG_UNBLOCK, &only, &mask);
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  ::sigaction(SIGTSTP, &handled, nullptr);
  if (terminalResume != nullptr) terminalResume();
  if (programConsole != nullptr) programConsole->ResumeOnSignal();
}
}  // namespace

void SetProgramConsole(ConsoleOut* console) { programConsole = console; }
ConsoleOut* ProgramConsole() { return programConsole; }

void SetTerminalRestore(TerminalRestoreFn restore) { terminalRestore = restore; }
void SetTerminalResume(TerminalRestoreFn resume) { terminalResume = resume; }

void RestoreTerminal() {
  if (terminalRestore != nullptr) terminalRestore();
}

void EndProgram(int status) {
  if (!ending && programConsole != nullptr) {
    ending = true;
    programConsole->Finish();
  }
  RestoreTerminal();
  ::_exit(status);
}

void ConsoleDeviceFault() {
  // The console failed under a signal that ends the program (a terminal that
  // hung up, say): the end is the signal's.
  if (endSignal != 0) EndBySignal(endSignal);
  static constexpr char kLine[] = "Fatal error  57 \r\n";
  ssize_t ignored = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
  (void)ignored;
  RestoreTerminal();
  ::_exit(kExitFatal);
}

// Everything here is safe in a signal handler: sigprocmask, tcsetattr, write
// and raise. It runs only where the console's buffer is not being changed.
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
  GiveTerminalBack();
  RaiseByDefault(signal);
}

void HandleEndSignal(int signal) {
  const int savedErrno = errno;
  if (endSignal != 0 && holdDepth == 0) RaiseByDefault(signal);
  if (endSignal == 0) endSignal = signal;
  // Otherwise the busy section or the hold acts on it when it ends.
  if (holdDepth == 0 && !ConsoleBusy()) EndBySignal(endSignal);
  errno = savedErrno;
}

bool EndSignalPending() { return endSignal != 0; }

void ActOnPendingEndSignal() {
  if (endSignal != 0 && holdDepth == 0 && !ConsoleBusy()) EndBySignal(endSignal);
  if (stopPending != 0 && !ConsoleBusy()) StopBySignal();
}

void HandleStopSignal(int) {
  const int savedErrno = errno;
  if (ConsoleBusy()) {
    stopPending = 1;  // the console's busy section stops the program when it ends
  } else {
    StopBySignal();
  }
  errno = savedErrno;
}

EndSignalHold::EndSignalHold() {
  holdDepth = holdDepth + 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

EndSignalHold::~EndSignalHold() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  holdDepth = holdDepth - 1;
  ActOnPendingEndSignal();
}

}  // namespace velta
