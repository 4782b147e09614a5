#include "runtime/Terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "runtime/ConsoleOut.h"
#include "runtime/EndSignals.h"
#include "runtime/LineEditor.h"
#include "runtime/LineInput.h"
#include "runtime/ProgramEnd.h"

namespace velta {

namespace {

constexpr unsigned char kCtrlC = 0x03;

// The terminal as the signal handlers see it. The descriptor and the original
// mode are set before any handler is installed; the rest are single flags.
struct TerminalState {
  int inputFd = -1;  // standard input, when it is a terminal
  termios originalMode{};
  bool keyboardLine = false;  // the line editor reads the lines
  volatile sig_atomic_t rawMode = 0;
};
TerminalState terminal;

// Safe in a signal handler: tcsetattr only.
void RestoreInputMode() {
  if (terminal.rawMode == 0) return;
  ::tcsetattr(terminal.inputFd, TCSANOW, &terminal.originalMode);
  terminal.rawMode = 0;
}

// Keys one at a time, no echo, Ctrl-C and Ctrl-S as plain bytes. Output
// processing stays as it was: the console writes its own CR LF.
void EnterRawMode() {
  termios raw = terminal.originalMode;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  terminal.rawMode = 1;
  ::tcsetattr(terminal.inputFd, TCSANOW, &raw);
}

int TerminalWidth() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return ConsoleOut::kWidth;
}

// Lines typed on the terminal, through the line editor in raw mode.
class KeyboardLineReader final : public ConsoleIn {
 public:
  explicit KeyboardLineReader(int fd) : fd_(fd) {}

  LineStatus ReadLine(ConsoleOut& console, std::string& line) override {
    ReadingLine reading;
    editor_.Begin(console.Column(), TerminalWidth(), console.Style() == ConsoleStyle::Terminal);
    EnterRawMode();
    console.Flush();  // the prompt shows once keys are taken
    LineStatus status = LineStatus::EndOfInput;
    for (bool done = false; !done;) {
      unsigned char byte = 0;
      const ssize_t got = ::read(fd_, &byte, 1);
      if (got < 0 && errno == EINTR) {
        if (!BreakRequested()) continue;
        byte = kCtrlC;  // a SIGINT from elsewhere counts as the key
      } else if (got <= 0) {
        break;  // the terminal is gone
      }
      switch (editor_.Feed(console, byte)) {
        case EditAction::Enter:
          status = LineStatus::Complete;
          done = true;
          break;
        case EditAction::Break:
          status = LineStatus::Break;
          done = true;
          break;
        case EditAction::EndOfInput:
          status = LineStatus::EndOfInput;
          done = true;
          break;
        case EditAction::None:
        case EditAction::Refused:
          break;
      }
      console.Flush();
    }
    RestoreInputMode();
    if (status == LineStatus::Complete) {
      line.assign(editor_.Line());
      console.WriteLineEnd();
    }
    return status;
  }

 private:
  int fd_;
  LineEditor editor_;
};

// Waits until the stream can be read, or failing that for a Break. SIGINT is
// let in only while asleep, so that one just before the wait is seen here
// rather than after the next input.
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

// Lines from a pipe, a file or a terminal in its own line mode; Ctrl-C while
// one is read ends it with a Break.
class StreamInput final : public ConsoleIn {
 public:
  explicit StreamInput(int fd) : stream_(fd) { stream_.SetInputWait(WaitForStreamInput); }

  LineStatus ReadLine(ConsoleOut& console, std::string& line) override {
    LineStatus status;
    {
      ReadingLine reading;
      status = stream_.ReadLine(console, line);
    }
    // A Ctrl-C that came while the line was being echoed, or together with
    // the end of the input, still counts.
    if (status != LineStatus::Break && BreakRequested()) return LineStatus::Break;
    return status;
  }

 private:
  StreamLineReader stream_;
};

void Pause(long nanoseconds) {
  timespec rest{0, nanoseconds};
  while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

// After "*Break*" on the terminal: the key wait that lets the text be read.
void WaitForKey(ConsoleOut& console) {
  console.WriteLineEnd();
  console.WriteText("Hit any key to return to system");
  EnterRawMode();
  console.Flush();
  Pause(500'000'000);
  // Only a key pressed after the pause ends the wait.
  ::tcflush(terminal.inputFd, TCIFLUSH);
  unsigned char key = 0;
  while (::read(terminal.inputFd, &key, 1) < 0 && errno == EINTR) {
  }
  RestoreInputMode();
  console.WriteLineEnd();
}

}  // namespace

void PrepareStandardStreams() {
  // A closed stream is held by /dev/null opened the wrong way round: reads end
  // at once and writes fail, as they would have on the closed descriptor.
  static constexpr int kModes[3] = {O_RDONLY, O_RDONLY, O_WRONLY};
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    const int opened = ::open("/dev/null", kModes[fd]);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

ConsoleIn& OpenProgramInput(ConsoleOut& console) {
  if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &terminal.originalMode) == 0) {
    terminal.inputFd = STDIN_FILENO;
    SetTerminalRestore(RestoreInputMode);
  }
  InstallEndSignalHandlers();
  if (terminal.inputFd >= 0 && console.IsTerminal()) {
    static KeyboardLineReader keyboard(STDIN_FILENO);
    terminal.keyboardLine = true;
    return keyboard;
  }
  static StreamInput stream(STDIN_FILENO);
  return stream;
}

void BreakProgram(ConsoleOut& console) {
  // Keys typed ahead of the Ctrl-C go with it.
  if (terminal.inputFd >= 0) ::tcflush(terminal.inputFd, TCIFLUSH);
  console.WriteRaw("*Break*");
  // A Break that came as SIGINT, not as a key, ends by that signal.
  if (BreakRequested()) EndBySignal(SIGINT);
  if (terminal.keyboardLine) WaitForKey(console);
  EndProgram(kExitBreak);
}

}  // namespace velta
