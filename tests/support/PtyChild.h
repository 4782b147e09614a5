#pragma once
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>

namespace velta::test {

// A child process on the slave side of a fresh pseudo-terminal of 80 columns:
// its standard input, output and error are the terminal, which is also its
// controlling terminal, so Ctrl-C typed there raises SIGINT. The child starts
// with default signal handling, TERM as given (unset when empty) and `workDir`
// as working directory when one is given, then runs `body`. Every wait is
// bounded; a child still running when the object goes is killed.
class PtyChild {
 public:
  PtyChild(const std::function<void()>& body, const std::string& term, const std::string& workDir = "");
  ~PtyChild();
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  // A body that runs the built program.
  static std::function<void()> Program();
  // A body that runs the built program as a job of a shell with job control:
  // in a process group of its own in the terminal's foreground (so that it
  // can be stopped), with no core dump. Each time it stops, the shell takes
  // the terminal, writes "[stopped]" and reads one line in the mode that the
  // program left, then continues it in the foreground. When it has ended the
  // shell writes "[left N]", N the count of input bytes the program left
  // unread, and exits with the program's status (128 + signal for a signal).
  static std::function<void()> ProgramAsJob();

  // Keys typed on the terminal.
  void Type(std::string_view keys);
  // Reads the terminal until its output holds `text`; false at the timeout.
  bool WaitForOutput(std::string_view text, int timeoutMs = 10000);
  // Reads the terminal until the child has ended; false at the timeout.
  bool WaitForExit(int timeoutMs = 10000);
  // Waits, without reading the terminal, until the child (or the program that
  // it runs as a job) is asleep, as it is when the terminal takes no more of
  // its output.
  bool WaitUntilBlocked(int timeoutMs = 5000);
  bool Running();

  void Signal(int signal);
  // The terminal takes no more of the child's output, as after Ctrl-S: its
  // writes wait from now on, whatever the test reads.
  void StopOutput();
  // The keys typed that the child has not read yet.
  int UnreadKeys() const;
  // How many times the child has gone to sleep so far: once more after it
  // woke for a key and waits again.
  long Sleeps() const;
  // The terminal is now `columns` wide; its foreground gets SIGWINCH.
  void Resize(int columns);
  // Closes the master side: the terminal goes away under the child.
  void CloseTerminal();

  termios Mode() const;  // the terminal's mode now
  const termios& StartMode() const { return startMode_; }  // before the child ran
  const std::string& Output() const { return output_; }
  int ExitStatus() const { return exitStatus_; }  // exit code, or 128 + signal
  int TermSignal() const { return termSignal_; }  // the signal that ended it; 0 when it exited

 private:
  // One wait for output and one read; false when the terminal has ended.
  bool ReadSome(int timeoutMs);
  bool Reap(int flags);

  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int exitStatus_ = -1;
  int termSignal_ = 0;
  termios startMode_{};
  std::string output_;
};

// For a forked child: the signal handling and mask that a test runner may
// have changed, back at their defaults.
void ResetSignals();

// Waits until the process sleeps, as it does when a read or a write waits;
// false at the timeout or when it has ended.
bool WaitUntilAsleep(pid_t pid, int timeoutMs = 5000);

// True when two terminal modes agree in every flag and control character.
bool SameMode(const termios& a, const termios& b);

// True in the program's raw mode: no line editing, no echo, no signal keys.
inline bool IsRaw(const termios& mode) { return (mode.c_lflag & (ICANON | ECHO | ISIG)) == 0; }

}  // namespace velta::test
