// The terminal on POSIX: termios for the modes, ppoll for the next byte.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "runtime/console/ConsoleOut.h"
#include "runtime/input/InputEvents.h"
#include "runtime/input/Terminal.h"

namespace velta {

namespace {

// The terminal as the signal handlers see it. The descriptor and the original
// mode are set before any handler is installed; the rest are single flags.
struct TerminalState {
  int inputFd = -1;  // standard input, when it is a terminal
  termios originalMode{};
  volatile sig_atomic_t rawWanted = 0;  // the program reads keys one at a time
  volatile sig_atomic_t rawApplied = 0;  // and the terminal is in that mode now
};
TerminalState terminal;

// Keys one at a time, no echo, Ctrl-C and Ctrl-S as plain bytes. Output
// processing stays as it was: the console writes its own CR LF. Marked
// applied before it is: a stop in between then gives the mode back.
void ApplyRawMode() {
  termios raw = terminal.originalMode;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  terminal.rawApplied = 1;
  ::tcsetattr(terminal.inputFd, TCSANOW, &raw);
}

// SIGINT and SIGCONT held back except while the wait for a byte sleeps, so
// that one that comes just before the wait is seen there rather than after
// the next key.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    ::sigemptyset(&held);
    ::sigaddset(&held, SIGINT);
    ::sigaddset(&held, SIGCONT);
    ::sigprocmask(SIG_BLOCK, &held, &open_);
  }
  ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &open_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  const sigset_t& Open() const { return open_; }

 private:
  sigset_t open_;
};

}  // namespace

bool OpenTerminalInput() {
  if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &terminal.originalMode) == 0) {
    terminal.inputFd = STDIN_FILENO;
  }
  return terminal.inputFd >= 0;
}

bool TerminalInputOpen() { return terminal.inputFd >= 0; }

TerminalKeys TerminalSpecialKeys() {
  TerminalKeys keys;
  if (terminal.inputFd < 0) return keys;
  const auto byte = [](int index) {
    const cc_t c = terminal.originalMode.c_cc[index];
    return c == _POSIX_VDISABLE ? kNoKeyByte : static_cast<int>(c);
  };
  keys.interrupt = byte(VINTR);
  keys.quit = byte(VQUIT);
  keys.suspend = byte(VSUSP);
  keys.endOfInput = byte(VEOF);
  keys.erase = byte(VERASE);
  keys.kill = byte(VKILL);
  keys.wordErase = byte(VWERASE);
  return keys;
}

void EnterRawMode() {
  terminal.rawWanted = 1;
  ApplyRawMode();
}

void LeaveRawMode() {
  terminal.rawWanted = 0;
  RestoreTerminal();
}

TerminalInput NextTerminalByte(int timeoutMs, bool, unsigned char& byte) {
  const HeldSignals held;
  if (BreakRequested() || ContinuedSince()) return TerminalInput::Interrupted;
  pollfd ready{terminal.inputFd, POLLIN, 0};
  const timespec gap{timeoutMs / 1000, (timeoutMs % 1000) * 1'000'000L};
  const int n = ::ppoll(&ready, 1, timeoutMs < 0 ? nullptr : &gap, &held.Open());
  if (n < 0) return errno == EINTR ? TerminalInput::Interrupted : TerminalInput::Failed;
  if (n == 0) return TerminalInput::Timeout;
  const ssize_t got = ::read(terminal.inputFd, &byte, 1);
  if (got == 1) return TerminalInput::Byte;
  if (got == 0) return TerminalInput::Gone;
  return errno == EINTR ? TerminalInput::Interrupted : TerminalInput::Failed;
}

// The hang-up shows as poll's POLLHUP, or as tcgetattr failing with EIO.
bool TerminalHungUp() {
  if (terminal.inputFd < 0) return false;
  pollfd ready{terminal.inputFd, POLLIN, 0};
  if (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLHUP) != 0) return true;
  termios mode{};
  return ::tcgetattr(terminal.inputFd, &mode) != 0 && errno == EIO;
}

int TerminalWidth() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return ConsoleOut::kWidth;
}

void DiscardPendingInput() {
  if (terminal.inputFd >= 0) ::tcflush(terminal.inputFd, TCIFLUSH);
}

void PauseFor(int milliseconds) {
  timespec rest{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
  while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

// SIGINT is let in only while asleep, so that one just before the wait is
// seen here rather than after the next input.
bool WaitForStreamInput(int fd) {
  sigset_t interrupt;
  sigset_t open;
  ::sigemptyset(&interrupt);
  ::sigaddset(&interrupt, SIGINT);
  ::sigprocmask(SIG_BLOCK, &interrupt, &open);
  bool readable = false;
  while (!BreakRequested()) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(fd, &ready);
    // Ready, or failing: the read that follows tells which.
    if (::pselect(fd + 1, &ready, nullptr, nullptr, nullptr, &open) >= 0 || errno != EINTR) {
      readable = true;
      break;
    }
  }
  ::sigprocmask(SIG_SETMASK, &open, nullptr);
  return readable;
}

// The signal interrupts the read by itself.
void WakeReadForBreak() {}
void ResetBreakWake() {}

// Safe in a signal handler: tcsetattr only.
void RestoreTerminal() {
  if (terminal.rawApplied == 0) return;
  ::tcsetattr(terminal.inputFd, TCSANOW, &terminal.originalMode);
  terminal.rawApplied = 0;
}

void ResumeTerminal() {
  if (terminal.rawWanted != 0) ApplyRawMode();
}

// No longer wanted before the mode is given back: a continue that comes
// during the restore then leaves it given.
void ReleaseTerminal() {
  terminal.rawWanted = 0;
  RestoreTerminal();
}

}  // namespace velta
