#include "runtime/Terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "runtime/ConsoleOut.h"
#include "runtime/KeyDecoder.h"
#include "runtime/LineEditor.h"
#include "runtime/LineInput.h"
#include "runtime/ProgramEnd.h"

namespace velta {

namespace {

constexpr unsigned char kCtrlC = 0x03;
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// The bytes of one key sequence arrive together; after a pause this long what
// has come of a sequence is taken as the whole key.
constexpr int kKeyGapMs = 50;

// The terminal as the signal handlers see it. The descriptor and the original
// mode are set before any handler is installed; the rest are single flags.
struct TerminalState {
  int inputFd = -1;  // standard input, when it is a terminal
  termios originalMode{};
  bool keyboardLine = false;  // the line editor reads the lines
  volatile sig_atomic_t rawMode = 0;
  volatile sig_atomic_t readingLine = 0;
  volatile sig_atomic_t breakRequested = 0;
  volatile sig_atomic_t resetAttributes = 0;  // ESC[0m on the way out
  // A stop gives the terminal back and the continue takes it again.
  const ConsoleOut* console = nullptr;  // for the colour pair to send again
  bool stopHandled = false;  // SIGTSTP and SIGCONT are handled here
  volatile sig_atomic_t givenBack = 0;  // for a stop, not yet taken again
  volatile sig_atomic_t suspendedRaw = 0;  // raw mode was undone for the stop
  volatile sig_atomic_t continued = 0;  // SIGCONT came: the line is to be shown again
};
TerminalState terminal;
struct sigaction stopAction {};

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

bool BreakRequested() { return terminal.breakRequested != 0; }

void EndOnSignal(int signal) {
  if (signal == SIGINT && terminal.readingLine != 0) {
    // The interrupted read returns and the reader ends the line with a Break.
    terminal.breakRequested = 1;
    return;
  }
  RestoreInputMode();
  // A terminal that hung up takes no more output.
  if (signal != SIGHUP && terminal.resetAttributes != 0) {
    const ssize_t ignored = ::write(STDOUT_FILENO, "\x1b[0m", 4);
    (void)ignored;
  }
  ::_exit(128 + signal);  // 130 for Ctrl-C
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = EndOnSignal;
  ::sigemptyset(&action.sa_mask);
  for (const int signal : kEndSignals) ::sigaddset(&action.sa_mask, signal);
  // No SA_RESTART: a read interrupted by Ctrl-C must come back to the reader.
  action.sa_flags = 0;
  for (const int signal : kEndSignals) {
    struct sigaction previous {};
    ::sigaction(signal, nullptr, &previous);
    // A signal ignored by whoever started the program (nohup) stays ignored.
    if (previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

// Safe in a signal handler: tcsetattr and write only.
void TakeTerminalAgain() {
  if (terminal.givenBack == 0) return;
  terminal.givenBack = 0;
  if (terminal.suspendedRaw != 0) {
    terminal.suspendedRaw = 0;
    EnterRawMode();
  }
  if (terminal.resetAttributes != 0 && terminal.console != nullptr) {
    const std::string_view color = terminal.console->ShownColor();
    const ssize_t ignored = ::write(STDOUT_FILENO, color.data(), color.size());
    (void)ignored;
  }
}

// SIGTSTP (Ctrl-Z, or sent): the shell gets the terminal as it gave it, then
// the program stops by the default action. It goes on here when continued,
// or at once where nothing may stop it (a process group with no shell above).
void StopOnSignal(int) {
  const int savedErrno = errno;
  terminal.suspendedRaw = terminal.rawMode;
  RestoreInputMode();
  if (terminal.resetAttributes != 0) {
    const ssize_t ignored = ::write(STDOUT_FILENO, "\x1b[0m", 4);
    (void)ignored;
  }
  terminal.givenBack = 1;
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  ::sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, nullptr);
  sigset_t tstp;
  sigset_t mask;
  ::sigemptyset(&tstp);
  ::sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, &mask);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  ::sigaction(SIGTSTP, &stopAction, nullptr);
  TakeTerminalAgain();
  errno = savedErrno;
}

void ContinueOnSignal(int) {
  const int savedErrno = errno;
  // Stopped without a word (SIGSTOP), the shell may have set its own mode.
  if (terminal.givenBack == 0 && terminal.rawMode != 0) EnterRawMode();
  TakeTerminalAgain();
  terminal.continued = 1;
  errno = savedErrno;
}

void InstallStopHandlers() {
  if (terminal.inputFd < 0 && terminal.resetAttributes == 0) return;  // nothing to give back
  struct sigaction previous {};
  ::sigaction(SIGTSTP, nullptr, &previous);
  // Started without job control (SIGTSTP ignored): Ctrl-Z stops nothing.
  if (previous.sa_handler == SIG_IGN) return;
  stopAction.sa_handler = StopOnSignal;
  ::sigemptyset(&stopAction.sa_mask);
  // Restarted calls: a stop in the search or the report write changes nothing
  // there; the line reader's poll still returns to show the line again.
  stopAction.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &stopAction, nullptr);
  struct sigaction resume {};
  resume.sa_handler = ContinueOnSignal;
  ::sigemptyset(&resume.sa_mask);
  resume.sa_flags = SA_RESTART;
  ::sigaction(SIGCONT, &resume, nullptr);
  terminal.stopHandled = true;
}

bool TakeContinued() {
  const bool was = terminal.continued != 0;
  terminal.continued = 0;
  return was;
}

enum class Input { Byte, Timeout, Interrupted, Gone };

// One byte of the terminal's input, waiting at most `timeoutMs` (-1: no limit).
Input ReadInputByte(int fd, int timeoutMs, unsigned char& byte) {
  pollfd ready{fd, POLLIN, 0};
  const int n = ::poll(&ready, 1, timeoutMs);
  if (n < 0) return errno == EINTR ? Input::Interrupted : Input::Gone;
  if (n == 0) return Input::Timeout;
  const ssize_t got = ::read(fd, &byte, 1);
  if (got == 1) return Input::Byte;
  return got < 0 && errno == EINTR ? Input::Interrupted : Input::Gone;
}

// The time in which a line is being read: a SIGINT there is a Break for the
// reader rather than an immediate end.
class ReadingLine {
 public:
  ReadingLine() {
    terminal.breakRequested = 0;
    terminal.readingLine = 1;
  }
  ~ReadingLine() { terminal.readingLine = 0; }
  ReadingLine(const ReadingLine&) = delete;
  ReadingLine& operator=(const ReadingLine&) = delete;
};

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
    terminal.continued = 0;
    editor_.Begin(console.LineSoFar(), TerminalWidth(), console.Style() == ConsoleStyle::Terminal);
    EnterRawMode();
    console.Flush();  // the prompt shows once keys are taken
    LineStatus status = LineStatus::EndOfInput;
    for (bool done = false; !done;) {
      unsigned char byte = 0;
      EditAction action = EditAction::None;
      const Input input = ReadInputByte(fd_, editor_.KeyPending() ? kKeyGapMs : -1, byte);
      if (input == Input::Gone) break;  // the terminal is gone
      // The window may have been resized since the last key.
      editor_.SetWidth(console, TerminalWidth());
      if (input == Input::Timeout) {
        action = editor_.Timeout(console);
      } else if (input == Input::Byte) {
        action = editor_.Feed(console, byte);
      } else if (BreakRequested()) {
        action = editor_.Feed(console, kCtrlC);  // a SIGINT from elsewhere counts as the key
      } else if (TakeContinued()) {
        editor_.Reshow(console);  // stopped by a signal, not by Ctrl-Z
      }
      switch (action) {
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
        case EditAction::Suspend:
          Suspend(console);
          break;
        case EditAction::Quit:
          // Ended as the quit signal ends it, unless that is ignored.
          editor_.ParkAtEnd(console);
          console.Flush();
          ::kill(0, SIGQUIT);
          editor_.ReturnToCursor(console);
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
  // Ctrl-Z: stops the program's process group as the terminal itself would,
  // with the cursor after the line for the shell's message; the prompt and the
  // line come back on the row where the shell leaves the cursor.
  void Suspend(ConsoleOut& console) {
    if (!terminal.stopHandled) return;
    editor_.ParkAtEnd(console);
    console.Flush();
    terminal.continued = 0;
    ::kill(0, SIGTSTP);
    if (TakeContinued()) {
      editor_.SetWidth(console, TerminalWidth());
      editor_.Reshow(console);
    } else {
      editor_.ReturnToCursor(console);
    }
  }

  int fd_;
  LineEditor editor_;
};

// Lines from a pipe, a file or a terminal in its own line mode; Ctrl-C while
// one is read ends it with a Break.
class StreamInput final : public ConsoleIn {
 public:
  explicit StreamInput(int fd) : stream_(fd) { stream_.SetBreakCheck(BreakRequested); }

  LineStatus ReadLine(ConsoleOut& console, std::string& line) override {
    LineStatus status;
    {
      ReadingLine reading;
      status = stream_.ReadLine(console, line);
    }
    // A Ctrl-C that came while the line was being echoed still counts.
    if (status == LineStatus::Complete && BreakRequested()) return LineStatus::Break;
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
  // One whole key, an escape sequence or a UTF-8 character with all its bytes.
  KeyDecoder decoder;
  for (;;) {
    unsigned char byte = 0;
    const Input input = ReadInputByte(terminal.inputFd, decoder.Pending() ? kKeyGapMs : -1, byte);
    if (input == Input::Gone) break;
    if (input == Input::Interrupted) continue;
    if ((input == Input::Byte ? decoder.Feed(byte) : decoder.Timeout()).count > 0) break;
  }
  // Nothing typed with it is left for the shell to read.
  ::tcflush(terminal.inputFd, TCIFLUSH);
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
  terminal.resetAttributes = console.Style() == ConsoleStyle::Terminal ? 1 : 0;
  if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &terminal.originalMode) == 0) {
    terminal.inputFd = STDIN_FILENO;
    SetTerminalRestore(RestoreInputMode);
  }
  InstallSignalHandlers();
  terminal.console = &console;
  InstallStopHandlers();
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
  if (terminal.keyboardLine) WaitForKey(console);
  EndProgram(kExitBreak);
}

}  // namespace velta
