#include "runtime/input/ProgramInput.h"

#include <cerrno>
#include <optional>
#include <string>

#include "runtime/console/ConsoleOut.h"
#include "runtime/console/StandardStreams.h"
#include "runtime/input/InputEvents.h"
#include "runtime/input/KeyDecoder.h"
#include "runtime/input/LineEditor.h"
#include "runtime/input/LineInput.h"
#include "runtime/input/Terminal.h"

namespace velta {

namespace {

// The bytes of one key sequence arrive together; after a pause this long what
// has come of a sequence is taken as the whole key.
constexpr int kKeyGapMs = 50;

InputKeyHook suspendHook = nullptr;
InputKeyHook quitHook = nullptr;
InputKeyHook hangUpHook = nullptr;
bool keyboardLine = false;

// After a read that gave nothing.
void EndIfHungUp() {
  if (hangUpHook != nullptr && TerminalHungUp()) hangUpHook();
}

// Lines typed on the terminal, through the line editor in raw mode.
class KeyboardLineReader final : public ConsoleIn {
 public:
  KeyboardLineReader() { editor_.UseTerminalKeys(TerminalSpecialKeys()); }

  LineStatus ReadLine(ConsoleOut& console, std::string& line) override {
    const ReadingLine reading;
    TakeContinued();
    editor_.Begin(console.LineSoFar(), TerminalWidth(), console.Style() == ConsoleStyle::Terminal);
    EnterRawMode();
    console.Flush();  // the prompt shows once keys are taken
    LineStatus status = LineStatus::EndOfInput;
    for (bool done = false; !done;) {
      unsigned char byte = 0;
      TerminalInput input = TerminalInput::Byte;
      if (typedAhead_ >= 0) {
        byte = static_cast<unsigned char>(typedAhead_);
        typedAhead_ = -1;
      } else {
        input = NextTerminalByte(editor_.KeyGapOpen() ? kKeyGapMs : -1, editor_.Line().empty(), byte);
      }
      if (input == TerminalInput::Gone) {
        EndIfHungUp();
        break;  // the terminal is gone
      }
      if (input == TerminalInput::Failed) {
        const int error = errno;
        EndIfHungUp();
        readError_ = error != 0 ? error : EIO;
        status = LineStatus::ReadFailed;
        break;
      }
      if (input == TerminalInput::KeyWithoutBytes) continue;
      if (input == TerminalInput::Interrupted && !BreakRequested()) {
        // Stopped and continued by a signal from elsewhere, not by Ctrl-Z.
        if (TakeContinued()) editor_.Reshow(console, TerminalWidth());
        console.Flush();
        continue;
      }
      // The window may have been resized since the last key.
      editor_.SetWidth(console, TerminalWidth());
      EditAction action = EditAction::None;
      if (input == TerminalInput::Timeout) {
        action = editor_.Timeout(console);
      } else if (input == TerminalInput::Byte) {
        action = editor_.Feed(console, byte);
      } else {
        // A break from elsewhere counts as the key, whatever byte the key has.
        action = editor_.ApplyKey(console, {Key::Break});
      }
      if (const std::optional<LineStatus> end = LineEndOf(action)) {
        status = *end;
        done = true;
      } else if (action == EditAction::Suspend) {
        Suspend(console);
      } else if (action == EditAction::Quit && quitHook != nullptr) {
        editor_.ParkAtEnd(console);
        console.Flush();
        quitHook();
        editor_.ReturnToCursor(console);
      }
      console.Flush();
    }
    if (status == LineStatus::Complete) status = TakeRestOfEnter(console);
    LeaveRawMode();
    if (status == LineStatus::Complete) {
      line.assign(editor_.Line());
      console.WriteLineEnd();
    }
    return status;
  }

 private:
  // Ctrl-Z: the program stops with the cursor after the line for the shell's
  // message; the prompt and the line come back on the row where the shell
  // leaves the cursor.
  void Suspend(ConsoleOut& console) {
    if (suspendHook == nullptr) return;
    editor_.ParkAtEnd(console);
    console.Flush();
    TakeContinued();
    suspendHook();
    // A stop that was continued, or one that never happened (a process group
    // with no shell to continue it).
    if (TakeContinued()) {
      editor_.Reshow(console, TerminalWidth());
    } else {
      editor_.ReturnToCursor(console);
    }
  }

  // An Enter typed as CR may bring an LF with it (a paste, a terminal that
  // sends both). It is taken within the key gap, the line accepted or not,
  // so that nothing of the Enter is left for whoever reads the terminal
  // next. A key other than LF that comes in the gap begins the next line.
  LineStatus TakeRestOfEnter(ConsoleOut& console) {
    while (editor_.KeyGapOpen()) {
      unsigned char byte = 0;
      const TerminalInput input = NextTerminalByte(kKeyGapMs, true, byte);
      if (input == TerminalInput::Interrupted) {
        // A break from elsewhere before the line was handed on still counts.
        if (BreakRequested()) return LineStatus::Break;
        if (TakeContinued()) editor_.Reshow(console, TerminalWidth());
        console.Flush();
        continue;
      }
      if (input == TerminalInput::Byte && byte != '\n') {
        typedAhead_ = byte;
        editor_.Timeout(console);  // the CR's claim on an LF ends here
      } else if (input == TerminalInput::Byte) {
        editor_.Feed(console, byte);
      } else {
        editor_.Timeout(console);
      }
    }
    return LineStatus::Complete;
  }

  LineEditor editor_;
  int typedAhead_ = -1;  // a byte read in the gap after an Enter, for the next line
};

// Lines from a pipe, a file or a terminal in its own line mode; a break while
// one is read ends it with a Break.
class StreamInput final : public ConsoleIn {
 public:
  StreamInput() : stream_(kStandardInput) { stream_.SetInputWait(WaitForStreamInput); }

  LineStatus ReadLine(ConsoleOut& console, std::string& line) override {
    LineStatus status;
    {
      const ReadingLine reading;
      status = stream_.ReadLine(console, line);
    }
    // A break that came while the line was being echoed, or together with
    // the end of the input, still counts.
    if (status != LineStatus::Break && BreakRequested()) return LineStatus::Break;
    // A terminal in its own line mode ends its input with Ctrl-D, or by
    // hanging up.
    if (status == LineStatus::EndOfInput || status == LineStatus::ReadFailed) EndIfHungUp();
    readError_ = stream_.ReadError();
    return status;
  }

 private:
  StreamLineReader stream_;
};

}  // namespace

ConsoleIn& OpenProgramInput(ConsoleOut& console) {
  if (OpenTerminalInput() && console.IsTerminal()) {
    static KeyboardLineReader keyboard;
    keyboardLine = true;
    return keyboard;
  }
  static StreamInput stream;
  return stream;
}

bool ReadsTheKeyboard() { return keyboardLine; }

void WaitForKey(ConsoleOut& console) {
  // The break that led here is being acted on: it no longer cuts a wait short.
  ClearBreak();
  ResetBreakWake();
  console.WriteLineEnd();
  console.WriteText("Hit any key to return to system");
  EnterRawMode();
  console.Flush();
  PauseFor(500);
  // Only a key pressed after the pause ends the wait.
  DiscardPendingInput();
  // One whole key, an escape sequence or a UTF-8 character with all its bytes.
  KeyDecoder decoder;
  for (;;) {
    unsigned char byte = 0;
    TakeContinued();
    const TerminalInput input = NextTerminalByte(decoder.Pending() ? kKeyGapMs : -1, true, byte);
    const bool ended = input == TerminalInput::Gone || input == TerminalInput::Failed;
    if (ended) EndIfHungUp();
    if (ended || input == TerminalInput::KeyWithoutBytes) break;
    if (input == TerminalInput::Interrupted) continue;
    if ((input == TerminalInput::Byte ? decoder.Feed(byte) : decoder.Timeout()).count > 0) break;
  }
  // Nothing typed with it is left for the shell to read.
  DiscardPendingInput();
  LeaveRawMode();
  console.WriteLineEnd();
}

ReadingLine::ReadingLine() {
  ClearBreak();
  ResetBreakWake();  // before the line counts as read: a break from now on wakes it
  SetReadingLine(true);
}

ReadingLine::~ReadingLine() { SetReadingLine(false); }

void SetSuspendHook(InputKeyHook hook) { suspendHook = hook; }
void SetQuitHook(InputKeyHook hook) { quitHook = hook; }
void SetHangUpHook(InputKeyHook hook) { hangUpHook = hook; }

}  // namespace velta
