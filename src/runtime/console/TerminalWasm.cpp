#include <optional>
#include <string>

#include "runtime/console/ConsoleOut.h"
#include "runtime/console/HostWasm.h"
#include "runtime/console/KeyDecoder.h"
#include "runtime/console/LineEditor.h"
#include "runtime/console/LineInput.h"
#include "runtime/console/StandardStreams.h"
#include "runtime/console/Terminal.h"
#include "runtime/process/ProgramEnd.h"

namespace velta {

namespace {

// The bytes of one key sequence arrive together; after a pause this long what
// has come of a sequence is taken as the whole key.
constexpr int kKeyGapMs = 50;
// After "*Break*", before a key may end the wait.
constexpr int kBreakPauseMs = 500;

// Lines typed on the page's terminal, through the line editor. The page has
// no job control: Ctrl-Z and Ctrl-\ do nothing there.
class PageLineReader final : public ConsoleIn {
 public:
  LineStatus ReadLine(ConsoleOut& console, std::string& line) override {
    editor_.Begin(console.LineSoFar(), ConsoleOut::kWidth, console.Style() == ConsoleStyle::Terminal);
    console.Flush();  // the prompt shows once keys are taken
    LineStatus status = LineStatus::EndOfInput;
    for (;;) {
      const int key = velta_page_next_key(editor_.KeyPending() ? kKeyGapMs : -1);
      const EditAction action =
          key < 0 ? editor_.Timeout(console) : editor_.Feed(console, static_cast<unsigned char>(key));
      if (const std::optional<LineStatus> end = LineEndOf(action)) {
        status = *end;
        break;
      }
      console.Flush();
    }
    if (status == LineStatus::Complete) {
      line.assign(editor_.Line());
      console.WriteLineEnd();
    }
    return status;
  }

 private:
  LineEditor editor_;
};

// After "*Break*" on the page: the key wait that lets the text be read.
void WaitForKey(ConsoleOut& console) {
  console.WriteLineEnd();
  console.WriteText("Hit any key to return to system");
  console.Flush();
  velta_page_pause(kBreakPauseMs);
  // Only a key pressed after the pause ends the wait.
  velta_page_discard_keys();
  // One whole key, an escape sequence or a UTF-8 character with all its bytes.
  KeyDecoder decoder;
  for (;;) {
    const int key = velta_page_next_key(decoder.Pending() ? kKeyGapMs : -1);
    if ((key < 0 ? decoder.Timeout() : decoder.Feed(static_cast<unsigned char>(key))).count > 0) break;
  }
  velta_page_discard_keys();
  console.WriteLineEnd();
}

}  // namespace

// The host keeps descriptors 0 to 2 for its own streams; nothing can take them.
void PrepareStandardStreams() {}

ConsoleIn& OpenProgramInput(ConsoleOut& console) {
  (void)console;
  if (OnPage()) {
    static PageLineReader page;
    return page;
  }
  // Under node the lines come from standard input, a terminal in its own line
  // mode included.
  static StreamLineReader stream(kStandardInput);
  return stream;
}

void BreakProgram(ConsoleOut& console) {
  // Keys typed ahead of the Ctrl-C go with it.
  if (OnPage()) velta_page_discard_keys();
  console.WriteRaw("*Break*");
  if (OnPage()) WaitForKey(console);
  EndProgram(kExitBreak);
}

}  // namespace velta
