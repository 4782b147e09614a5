/*
 * Runs a forked child on the slave side of a pseudo-terminal while the test types and reads on the
 * master side. The body given to the constructor execs the program directly or runs it below a
 * small job-control shell. ReadSome gathers the terminal's bytes in output_ and Reap records how
 * the child ended; WaitForExit alternates the two in short steps until its deadline. What the
 * terminal cannot show, such as whether a process sleeps, comes from Linux's /proc.
 */
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "PtyChild.h"
#include "TestSupport.h"

namespace velta::test {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point Deadline(int timeoutMs) { return Clock::now() + std::chrono::milliseconds(timeoutMs); }

int RemainingMs(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Never negative: poll would take a negative timeout as a wait without end.
  return left > 0 ? static_cast<int>(left) : 0;
}

void Say(const std::string& text) {
  const ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
  (void)ignored;
}

// What is left in the terminal's input, read without waiting.
int UnreadInput() {
  termios mode{};
  tcgetattr(STDIN_FILENO, &mode);
  termios now = mode;
  // In line mode a read hands over finished lines only. With ICANON off and VMIN and VTIME both 0,
  // it returns whatever is there, and 0 at once when nothing is left, which ends the loop.
  now.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  now.c_cc[VMIN] = 0;
  now.c_cc[VTIME] = 0;
  // TCSANOW keeps the pending input; TCSAFLUSH would discard the very bytes to be counted.
  tcsetattr(STDIN_FILENO, TCSANOW, &now);
  int count = 0;
  char buffer[64];
  for (ssize_t got; (got = read(STDIN_FILENO, buffer, sizeof buffer)) > 0;) {
    count += static_cast<int>(got);
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  return count;
}

std::string ReadStat(const std::string& path) {
  std::ifstream stat(path);
  std::stringstream text;
  text << stat.rdbuf();
  return text.str();
}

// The child process of `parent` (the program that a job shell runs), or -1.
pid_t JobOf(pid_t parent) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string line = ReadStat(entry.path().string() + "/stat");
    // The name in parentheses may itself hold spaces or ')', so the fields are counted from the
    // last one.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    // After the name: the state, then the parent's pid.
    std::istringstream fields(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    if (fields >> state >> ppid && ppid == parent) return static_cast<pid_t>(std::stol(name));
  }
  return -1;
}

[[noreturn]] void RunAsJob() {
  signal(SIGTTOU, SIG_IGN);  // the shell hands the terminal on from the background
  const pid_t job = fork();
  if (job < 0) _exit(126);
  if (job == 0) {
    setpgid(0, 0);
    // Still with SIGTTOU ignored, as inherited from the shell: the new group is in the background
    // and would otherwise be stopped here. The default comes back before the exec, because an
    // ignored signal stays ignored across it.
    tcsetpgrp(STDIN_FILENO, getpid());
    signal(SIGTTOU, SIG_DFL);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    ExecProgram(VELTA_BINARY);
  }
  // Done in parent and child alike, so that the group exists and has the terminal whichever of
  // them runs first.
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) != job) _exit(126);
    // Taken back before the read below, since a read from a background group raises SIGTTIN.
    tcsetpgrp(STDIN_FILENO, getpgrp());
    if (WIFSTOPPED(status)) {
      Say("\n[stopped]\n");
      char line[64];
      if (read(STDIN_FILENO, line, sizeof line) < 0) _exit(126);
      // The terminal goes over before SIGCONT; a job woken first could touch it from the
      // background and stop again.
      tcsetpgrp(STDIN_FILENO, job);
      kill(-job, SIGCONT);
      continue;
    }
    Say("\n[left " + std::to_string(UnreadInput()) + "]\n");
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
}

}  // namespace

void ResetSignals() {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::signal(signal, SIG_DFL);
  }
  // A blocked-signal mask outlives fork and exec, so resetting the handlers alone would not be
  // enough.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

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
    // With a copy of the master left in the child, closing ours would not hang up the terminal.
    close(master_);
    if (login_tty(slave) != 0) _exit(126);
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
  // While the parent held the slave open, reads on the master would not report the end of the
  // child's side.
  close(slave);
}

PtyChild::~PtyChild() {
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    // Blocks until the killed child is collected, so no zombie remains.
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
    // A short sleep keeps callers that loop on this method from spinning once the master is
    // closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs < 20 ? timeoutMs : 20));
    return false;
  }
  pollfd ready{master_, POLLIN, 0};
  const int n = poll(&ready, 1, timeoutMs);
  // A timeout or an interrupted poll counts as true: the terminal has not ended.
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
  // Searches all output since the start, so text that came earlier matches at once.
  while (output_.find(text) == std::string::npos) {
    if (Clock::now() >= deadline) return false;
    ReadSome(RemainingMs(deadline) < 50 ? RemainingMs(deadline) : 50);
  }
  return true;
}

bool PtyChild::Reap(int flags) {
  int status = 0;
  const pid_t done = waitpid(pid_, &status, flags);
  // With WNOHANG, waitpid gives 0 for a child still running. Exit code 3 is stored as 3 with
  // signal 0; an end by SIGINT (2) as 130 with signal 2.
  if (done != pid_) return false;
  exited_ = true;
  exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  termSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return true;
}

// Also collects a child that has just ended; exited_ then prevents a second waitpid on its pid.
bool PtyChild::Running() { return !exited_ && !Reap(WNOHANG); }

bool PtyChild::WaitForExit(int timeoutMs) {
  const auto deadline = Deadline(timeoutMs);
  while (!exited_) {
    // Reading goes on while waiting, since a child blocked on a full terminal could never end.
    ReadSome(20);
    if (Reap(WNOHANG)) break;
    if (Clock::now() >= deadline) return false;
  }
  // What the child wrote before it ended is still there to be read.
  while (master_ >= 0) {
    // Polled here first because ReadSome returns true on a timeout too, which would keep this loop
    // going.
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0 || !ReadSome(0)) break;
  }
  return true;
}

bool WaitUntilAsleep(pid_t pid, int timeoutMs) {
  const auto deadline = Deadline(timeoutMs);
  const std::string statPath = "/proc/" + std::to_string(pid) + "/stat";
  int asleep = 0;
  while (Clock::now() < deadline) {
    const std::string line = ReadStat(statPath);
    const std::size_t close = line.rfind(')');
    // In "42 (sh) S 7" the ')' is at 6 and the state at 8. An unreadable file gives '?', taken
    // below as ended.
    const char state = close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
    // Asleep twice in a row: a wait, not a passing pause.
    asleep = state == 'S' ? asleep + 1 : 0;
    if (asleep == 2) return true;
    if (state == 'Z' || state == '?') return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool PtyChild::WaitUntilBlocked(int timeoutMs) {
  const pid_t job = JobOf(pid_);
  // Without a child of its own, pid_ is itself the program.
  return WaitUntilAsleep(job > 0 ? job : pid_, timeoutMs);
}

std::function<void()> PtyChild::ProgramAsJob() {
  return [] { RunAsJob(); };
}

// Reaches pid_ alone: under ProgramAsJob that is the shell, not the job.
void PtyChild::Signal(int signal) { kill(pid_, signal); }

// Both through the child's side of the terminal, opened anew.
void PtyChild::StopOutput() {
  // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal.
  const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
  if (slave < 0) return;
  tcflow(slave, TCOOFF);
  close(slave);
}

long PtyChild::Sleeps() const {
  const std::string status = ReadStat("/proc/" + std::to_string(pid_) + "/status");
  const std::size_t field = status.find("voluntary_ctxt_switches:");
  // 24 is the length of the label; atol skips the blank after it. Gives -1 when the entry cannot
  // be read.
  return field == std::string::npos ? -1 : std::atol(status.c_str() + field + 24);
}

int PtyChild::UnreadKeys() const {
  const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
  int count = -1;
  if (slave >= 0 && ioctl(slave, FIONREAD, &count) != 0) count = -1;
  if (slave >= 0) close(slave);
  return count;
}

void PtyChild::Resize(int columns) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = static_cast<unsigned short>(columns);
  // The kernel sends SIGWINCH only if the size differs from the one before.
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtyChild::CloseTerminal() {
  if (master_ >= 0) close(master_);
  // Marks the master as gone for ReadSome, WaitForExit and the destructor, which would otherwise
  // close it twice.
  master_ = -1;
}

termios PtyChild::Mode() const {
  termios mode{};
  tcgetattr(master_, &mode);
  return mode;
}

bool SameMode(const termios& a, const termios& b) {
  // Compared by field, as padding bytes could make a memcmp of the whole struct differ.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace velta::test
