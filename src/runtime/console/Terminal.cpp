#include "runtime/console/Terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>

#include "runtime/console/ConsoleOut.h"
#include "runtime/console/KeyDecoder.h"
#include "runtime/console/LineEditor.h"
#include "runtime/console/LineInput.h"
#include "runtime/process/EndSignals.h"
#include "runtime/process/ProgramEnd.h"
#include "runtime/process/StopSignals.h"

namespace velta {

namespace {

// The bytes of one key sequence arrive together; after a pause this long what
// has come of a sequence is taken as the whole key.
constexpr int kKeyGapMs = 50;

// The terminal as the signal handlers see it. The descriptor and the original
// mode are set before any handler is installed; the rest are single flags.
struct TerminalState {
  int inputFd = -1;  // standard input, when it is a terminal
  termios originalMode{};
  bool keyboardLine = false;  // the line editor reads the lines
  bool stopHandled = false;  // SIGTSTP gives the terminal back and stops
  volatile sig_atomic_t rawWanted = 0;  // the program reads keys one at a time
  volatile sig_atomic_t rawApplied = 0;  // and the terminal is in that mode now
};
TerminalState terminal;

// Safe in a signal handler: tcsetattr only. The terminal's own mode, for an
// end or a stop; raw mode stays wanted, for the continue.
void RestoreInputMode() {
  if (terminal.rawApplied == 0) return;
  ::tcsetattr(terminal.inputFd, TCSANOW, &terminal.originalMode);
  terminal.rawApplied = 0;
}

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

void EnterRawMode() {
  terminal.rawWanted = 1;
  ApplyRawMode();
}

void LeaveRawMode() {
  terminal.rawWanted = 0;
  RestoreInputMode();
}

// Safe in a signal handler: after a stop, raw mode again where it was.
void ResumeInputMode() {
  if (terminal.rawWanted != 0) ApplyRawMode();
}

enum class Input { Byte, Timeout, Interrupted, Gone };

// SIGINT and SIGCONT held back except while the line reader waits for a key,
// so that one that comes while a key is being handled is seen before the next
// wait rather than after the next key.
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

// One byte of the terminal's input, waiting at most `timeoutMs` (-1: no
// limit) with the signal mask `open`.
Input ReadInputByte(int fd, int timeoutMs, unsigned char& byte, const sigset_t& open) {
  if (BreakRequested() || ContinuedSince()) return Input::Interrupted;
  pollfd ready{fd, POLLIN, 0};
  const timespec gap{timeoutMs / 1000, (timeoutMs % 1000) * 1'000'000L};
  const int n = ::ppoll(&ready, 1, timeoutMs < 0 ? nullptr : &gap, &open);
  if (n < 0) return errno == EINTR ? Input::Interrupted : Input::Gone;
  if (n == 0) return Input::Timeout;
  const ssize_t got = ::read(fd, &byte, 1);
  if (got == 1) return Input::Byte;
  return got < 0 && errno == EINTR ? Input::Interrupted : Input::Gone;
}

// The terminal's own special keys, from its settings as the program found them.
TerminalKeys SpecialKeysOf(const termios& mode) {
  const auto byte = [&mode](int index) {
    const cc_t c = mode.c_cc[index];
    return c == _POSIX_VDISABLE ? kNoKeyByte : static_cast<int>(c);
  };
  TerminalKeys keys;
  keys.interrupt = byte(VINTR);
  keys.quit = byte(VQUIT);
  keys.suspend = byte(VSUSP);
  keys.endOfInput = byte(VEOF);
  keys.erase = byte(VERASE);
  keys.kill = byte(VKILL);
  keys.wordErase = byte(VWERASE);
  return keys;
}

int TerminalWidth() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return ConsoleOut::kWidth;
}

// Lines typed on the terminal, through the line editor in raw mode.
class KeyboardLineReader final : public ConsoleIn {
 public:
  explicit KeyboardLineReader(int fd) : fd_(fd) {
    editor_.UseTerminalKeys(SpecialKeysOf(terminal.originalMode));
  }

  LineStatus ReadLine(ConsoleOut& console, std::string& line) override {
    ReadingLine reading;
    const HeldSignals held;
    TakeContinued();
    editor_.Begin(console.LineSoFar(), TerminalWidth(), console.Style() == ConsoleStyle::Terminal);
    EnterRawMode();
    console.Flush();  // the prompt shows once keys are taken
    LineStatus status = LineStatus::EndOfInput;
    for (bool done = false; !done;) {
      unsigned char byte = 0;
      const Input input = ReadInputByte(fd_, editor_.KeyGapOpen() ? kKeyGapMs : -1, byte, held.Open());
      if (input == Input::Gone) break;  // the terminal is gone
      if (input == Input::Interrupted && !BreakRequested()) {
        // Stopped and continued by a signal from elsewhere, not by Ctrl-Z.
        if (TakeContinued()) editor_.Reshow(console, TerminalWidth());
        console.Flush();
        continue;
      }
      // The window may have been resized since the last key.
      editor_.SetWidth(console, TerminalWidth());
      EditAction action = EditAction::None;
      if (input == Input::Timeout) {
        action = editor_.Timeout(console);
      } else if (input == Input::Byte) {
        action = editor_.Feed(console, byte);
      } else {
        // A SIGINT from elsewhere counts as the key, whatever byte the key has.
        action = editor_.ApplyKey(console, {Key::Break});
      }
      if (const std::optional<LineStatus> end = LineEndOf(action)) {
        status = *end;
        done = true;
      } else if (action == EditAction::Suspend) {
        Suspend(console, held);
      } else if (action == EditAction::Quit) {
        // Ended as the quit signal ends it, unless that is ignored.
        editor_.ParkAtEnd(console);
        console.Flush();
        ::kill(0, SIGQUIT);
        editor_.ReturnToCursor(console);
      }
      console.Flush();
    }
    LeaveRawMode();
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
  void Suspend(ConsoleOut& console, const HeldSignals& held) {
    if (!terminal.stopHandled) return;
    editor_.ParkAtEnd(console);
    console.Flush();
    TakeContinued();
    // SIGCONT let in, to tell a stop that was continued from one that never
    // happened (a process group with no shell to continue it).
    sigset_t holding;
    ::sigprocmask(SIG_SETMASK, &held.Open(), &holding);
    ::kill(0, SIGTSTP);
    ::sigprocmask(SIG_SETMASK, &holding, nullptr);
    if (TakeContinued()) {
      editor_.Reshow(console, TerminalWidth());
    } else {
      editor_.ReturnToCursor(console);
    }
  }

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
  // One whole key, an escape sequence or a UTF-8 character with all its bytes.
  KeyDecoder decoder;
  sigset_t open;
  ::sigprocmask(SIG_SETMASK, nullptr, &open);
  for (;;) {
    unsigned char byte = 0;
    TakeContinued();
    const Input input = ReadInputByte(terminal.inputFd, decoder.Pending() ? kKeyGapMs : -1, byte, open);
    if (input == Input::Gone) break;
    if (input == Input::Interrupted) continue;
    if ((input == Input::Byte ? decoder.Feed(byte) : decoder.Timeout()).count > 0) break;
  }
  // Nothing typed with it is left for the shell to read.
  ::tcflush(terminal.inputFd, TCIFLUSH);
  LeaveRawMode();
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
  // Nothing to give back at a stop when neither stream is a terminal.
  if (terminal.inputFd >= 0 || console.IsTerminal()) {
    terminal.stopHandled = InstallStopHandlers(ResumeInputMode);
  }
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
