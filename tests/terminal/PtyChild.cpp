/*
 * Runs a function in a forked child on a pseudo-terminal, while the test plays the user at the
 * other end. Type writes the keys; output is gathered in output_ only while ReadSome runs, which
 * WaitForOutput and WaitForExit call in short steps, so a test that stops reading lets the
 * terminal fill up until the child blocks. Reap collects the exit status and sets exited_, after
 * which the destructor no longer kills or waits.
 */
#include "PtyChild.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "TestSupport.h"

namespace velta::test {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point Deadline(int timeoutMs) { return Clock::now() + std::chrono::milliseconds(timeoutMs); }

int RemainingMs(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // A negative timeout would make poll wait without end, so a passed deadline counts as 0.
  return left > 0 ? static_cast<int>(left) : 0;
}

// The child must not inherit what the test runner did to its signals.
void ResetSignals() {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::signal(signal, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

PtyChild::PtyChild(const std::function<void()>& body, const std::string& term,
                   const std::string& workDir) {
  // openpty, fork and login_tty are what forkpty does; taking them apart lets
  // the mode be read before the child can change it.
  int slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
  tcgetattr(slave, &startMode_);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // A copy of the master left in the child would keep the terminal alive after CloseTerminal.
    close(master_);
    // Status 126 marks a failed setup, 127 a body that returned. _exit skips the exit handlers and
    // buffered output that fork copied from the test runner.
    if (login_tty(slave) != 0) _exit(126);
    // Done before body, which may set signals of its own, such as ignoring SIGHUP. Ignored and
    // blocked signals would outlast an exec.
    ResetSignals();
    if (term.empty()) {
      unsetenv("TERM");
    } else {
      setenv("TERM", term.c_str(), 1);
    }
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
    body();
    _exit(127);
  }
  // While this copy is open, a read from the master cannot report that the child's side is closed.
  close(slave);
}

PtyChild::~PtyChild() {
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    Reap(0);
  }
  if (master_ >= 0) close(master_);
}

std::function<void()> PtyChild::Program() {
  return [] { ExecProgram(VELTA_BINARY); };
}

void PtyChild::Type(std::string_view keys) {
  while (!keys.empty()) {
    const ssize_t written = write(master_, keys.data(), keys.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    keys.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool PtyChild::ReadSome(int timeoutMs) {
  if (master_ < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs < 20 ? timeoutMs : 20));
    return false;
  }
  pollfd ready{master_, POLLIN, 0};
  const int n = poll(&ready, 1, timeoutMs);
  // True after a timeout too: it means that reading may go on, not that bytes came.
  if (n <= 0) return n == 0 || errno == EINTR;
  // Small reads, so that a test that stops reading leaves the rest unread.
  char buffer[512];
  const ssize_t got = read(master_, buffer, sizeof buffer);
  if (got > 0) {
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  if (got < 0 && errno == EINTR) return true;
  // EIO once every slave descriptor is closed: give the child time to end.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return false;
}

bool PtyChild::WaitForOutput(std::string_view text, int timeoutMs) {
  const auto deadline = Deadline(timeoutMs);
  // The search covers all output gathered since the start, so text that was read earlier matches
  // at once.
  while (output_.find(text) == std::string::npos) {
    if (Clock::now() >= deadline) return false;
    ReadSome(RemainingMs(deadline) < 50 ? RemainingMs(deadline) : 50);
  }
  return true;
}

bool PtyChild::Reap(int flags) {
  int status = 0;
  const pid_t done = waitpid(pid_, &status, flags);
  if (done != pid_) return false;
  exited_ = true;
  exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

bool PtyChild::Running() { return !exited_ && !Reap(WNOHANG); }

bool PtyChild::WaitForExit(int timeoutMs) {
  const auto deadline = Deadline(timeoutMs);
  while (!exited_) {
    // Reading comes first: a child blocked on a full terminal cannot end until some of it is
    // drained.
    ReadSome(20);
    if (Reap(WNOHANG)) break;
    if (Clock::now() >= deadline) return false;
  }
  // What the child wrote before it ended is still there to be read.
  while (master_ >= 0) {
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0 || !ReadSome(0)) break;
  }
  return true;
}

bool PtyChild::WaitUntilBlocked(int timeoutMs) {
  const auto deadline = Deadline(timeoutMs);
  const std::string statPath = "/proc/" + std::to_string(pid_) + "/stat";
  int asleep = 0;
  while (Clock::now() < deadline) {
    std::ifstream stat(statPath);
    std::stringstream text;
    text << stat.rdbuf();
    const std::string line = text.str();
    // The state letter stands two places after the parenthesis that closes the program name: in
    // "42 (velta) S" that is at 9 and the S at 11. The search runs backwards because the name may
    // hold parentheses itself.
    const std::size_t close = line.rfind(')');
    const char state = close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
    // Asleep twice in a row: waiting for the terminal, not a passing pause.
    asleep = state == 'S' ? asleep + 1 : 0;
    if (asleep == 2) return true;
    if (state == 'Z' || state == '?') return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void PtyChild::Signal(int signal) { kill(pid_, signal); }

void PtyChild::CloseTerminal() {
  if (master_ >= 0) close(master_);
  // Keeps ReadSome and the destructor from using the old number, which may by then belong to
  // another file.
  master_ = -1;
}

termios PtyChild::Mode() const {
  termios mode{};
  // On Linux the master reports the mode of the slave side, so the mode can still be read after
  // the child has ended.
  tcgetattr(master_, &mode);
  return mode;
}

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace velta::test
