// The Windows console backend against a stand-in console, since wine's
// console takes no keys from a test: key events in; the modes, the text and
// the end of the process out.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "runtime/Hold.h"
#include "runtime/console/ConsoleCallsWindows.h"
#include "runtime/console/ConsoleOut.h"
#include "runtime/console/StandardStreams.h"
#include "runtime/input/InputEvents.h"
#include "runtime/input/LineInput.h"
#include "runtime/input/ProgramInput.h"
#include "runtime/input/Terminal.h"
#include "runtime/process/EndSignalsWindows.h"
#include "runtime/process/ProgramEnd.h"

namespace velta {
namespace {

constexpr DWORD kVirtualTerminal = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING
// The console's input mode before a read, and what the tests expect back afterwards. It holds the
// three flags that must be off while keys are awaited, with mouse and insert flags beside them, so
// a restore that set only those three from scratch would not compare equal.
constexpr DWORD kCookedInput = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                               ENABLE_MOUSE_INPUT | ENABLE_INSERT_MODE;
constexpr DWORD kPlainOutput = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;

// What the stand-in's EndProcess throws, so that the test goes on.
struct ProcessEnded {
  int status;
};

// Special records in the key queue.
constexpr WORD kCloseWindow = 0xF001;  // the window closes while a key is awaited
constexpr WORD kBreakFromElsewhere = 0xF002;  // Ctrl-Break, on the control handler's thread

// The backend reaches this object through UseConsoleCalls. A test queues key records and sets the
// modes; NextRecord hands the records out, SetMode and Write leave their traces in the fields, and
// EndProcess throws in place of ending the process. HandleConsoleControl is called from inside
// NextRecord for the two special records, so a control event can arrive in the middle of a read.
class StandInConsole final : public ConsoleCalls {
 public:
  HANDLE input = reinterpret_cast<HANDLE>(0x100);  // NOLINT(performance-no-int-to-ptr)
  HANDLE output = reinterpret_cast<HANDLE>(0x200);  // NOLINT(performance-no-int-to-ptr)
  bool inputIsConsole = true;
  bool outputIsConsole = true;
  bool takesVirtualTerminal = true;
  DWORD inputMode = kCookedInput;
  DWORD outputMode = kPlainOutput;
  std::deque<INPUT_RECORD> records;
  std::wstring shown;
  // Taken at each Write, so that a test can tell whether the last text went out before or after
  // the output mode was put back.
  DWORD outputModeAtLastWrite = 0;
  // One entry for each call of NextRecord, made before the queue is looked at, so a wait that
  // fails is noted too.
  std::vector<DWORD> inputModesWhileWaiting;
  std::thread controlThread;
  // Written on controlThread without a lock; read it only after joining that thread.
  BOOL controlResult = FALSE;

  // The thread's function uses this object, so it must finish before the members go. Destroying a
  // std::thread that is still joinable would also call std::terminate.
  ~StandInConsole() override {
    if (controlThread.joinable()) controlThread.join();
  }

  HANDLE StandardHandle(DWORD which) override {
    if (which == STD_INPUT_HANDLE) return input;
    if (which == STD_OUTPUT_HANDLE) return output;
    return nullptr;
  }
  // A false return is how a pipe or file shows itself: the handle exists but has no console mode.
  // The caller's mode is then left as it was.
  bool GetMode(HANDLE console, DWORD& mode) override {
    if (console == input && inputIsConsole)
      mode = inputMode;
    else if (console == output && outputIsConsole)
      mode = outputMode;
    else
      return false;
    return true;
  }
  bool SetMode(HANDLE console, DWORD mode) override {
    if (console == input) {
      inputMode = mode;
      return true;
    }
    // A refusal leaves outputMode untouched, as on a console that does not know the flag: from
    // mode 3, a request for 7 returns false and the mode stays 3.
    if ((mode & kVirtualTerminal) != 0 && !takesVirtualTerminal) return false;
    outputMode = mode;
    return true;
  }
  bool Write(HANDLE console, const wchar_t* text, DWORD count, DWORD& written) override {
    EXPECT_EQ(console, output);
    shown.append(text, count);
    outputModeAtLastWrite = outputMode;
    written = count;
    return true;
  }
  Input NextRecord(HANDLE console, HANDLE wake, INPUT_RECORD& record) override {
    EXPECT_EQ(console, input);
    inputModesWhileWaiting.push_back(inputMode);
    // An empty queue fails at once instead of blocking, so a read that wants more keys than the
    // test gave ends rather than hangs.
    if (records.empty()) return Input::Failed;
    record = records.front();
    records.pop_front();
    // Runs on the reading thread. EndProcess throws from within it, so ProcessEnded passes up
    // through this call and the read that made it.
    if (record.EventType == kCloseWindow) HandleConsoleControl(CTRL_CLOSE_EVENT);
    if (record.EventType == kBreakFromElsewhere) {
      // The handler runs on a second thread while this one waits for the wake event, which has
      // five seconds to be set. If the handler does not wake the read, the result is Failed and
      // not Woken.
      controlThread = std::thread([this] { controlResult = HandleConsoleControl(CTRL_BREAK_EVENT); });
      return ::WaitForSingleObject(wake, 5000) == WAIT_OBJECT_0 ? Input::Woken : Input::Failed;
    }
    return Input::Record;
  }
  void FlushInput(HANDLE) override {}
  int Width(HANDLE) override { return 80; }
  // Leaving by an exception still satisfies [[noreturn]], since control does not come back to the
  // caller.
  [[noreturn]] void EndProcess(int status) override { throw ProcessEnded{status}; }
};

// A key going down once; no matching key-up record is made.
INPUT_RECORD Press(WORD virtualKey, wchar_t character, DWORD controlKeys = 0) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = TRUE;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  record.Event.KeyEvent.dwControlKeyState = controlKeys;
  return record;
}
// The virtual-key codes of letters are their upper-case characters and those of digits are the
// digits themselves: 'x' (120) gives 88, 'X', and '2' stays as it is. Use it for lower-case
// letters and digits only.
INPUT_RECORD Typed(char c) { return Press(static_cast<WORD>(c >= 'a' ? c - 32 : c), c); }
INPUT_RECORD Special(WORD kind) {
  INPUT_RECORD record{};
  record.EventType = kind;
  return record;
}

// The backend on `calls`, afresh: no console known, no line being read, no
// break pending and no hold in force.
void UseStandIn(ConsoleCalls& calls) {
  UseConsoleCalls(calls);
  SetReadingLine(false);
  ClearBreak();
}

class ConsoleBackend : public ::testing::Test {
 protected:
  void SetUp() override { UseStandIn(stand); }
  // The backend is left on a console that is not there, never on a stand-in
  // that is gone.
  void TearDown() override {
    // Static, so that it outlives the fixture: the member stand is destroyed soon after TearDown
    // returns.
    static StandInConsole none;
    none.inputIsConsole = none.outputIsConsole = false;
    UseStandIn(none);
    // A test may have registered a ConsoleOut that was local to it and is gone by now.
    SetProgramConsole(nullptr);
  }

  StandInConsole stand;
};

TEST_F(ConsoleBackend, OutputStyleFromTheConsoleAndItsModeBackAtTheEnd) {
  struct Case {
    const char* name;
    bool isConsole;
    bool takesVirtualTerminal;
    ConsoleStyle style;
    bool modeChanged;
  };
  const Case cases[] = {
      {"console", true, true, ConsoleStyle::Terminal, true},
      {"console without the virtual-terminal mode", true, false, ConsoleStyle::TerminalPlain, false},
      {"pipe or file", false, true, ConsoleStyle::Stream, false},
  };
  for (const Case& c : cases) {
    // Each case has to detect the console anew, not go by what the case before it found.
    UseStandIn(stand);
    stand.outputIsConsole = c.isConsole;
    stand.takesVirtualTerminal = c.takesVirtualTerminal;
    stand.outputMode = kPlainOutput;
    EXPECT_EQ(DetectConsoleStyle(), c.style) << c.name;
    EXPECT_EQ((stand.outputMode & kVirtualTerminal) != 0, c.modeChanged) << c.name;
    RestoreTerminal();
    EXPECT_EQ(stand.outputMode, kPlainOutput) << c.name;
  }
}

TEST_F(ConsoleBackend, BytesFrom128UpShownAsTheirCodePage437Characters) {
  FdSink sink(kStandardOutput);
  ConsoleOut console(sink, DetectConsoleStyle());
  // The literal is split after \xfb because a hex escape takes every hex digit that follows, and
  // the 4 would become part of it.
  console.WriteText(
      "4-\xfb"
      "4 \xb0\xe1\x80");
  console.Flush();
  EXPECT_EQ(stand.shown, L"4-\u221a4 \u2591\u00df\u00c7");
}

TEST_F(ConsoleBackend, KeyEventsMakeTheLineInRawModeAndTheModeComesBack) {
  struct Case {
    const char* name;
    std::vector<INPUT_RECORD> keys;
    LineStatus status;
    std::string line;
  };
  // The edited line, key by key: 2 and 4 give "24", Left puts the cursor before the 4, 1 makes
  // "214", End and 0 make "2140", and Backspace takes the 0 off again.
  const Case cases[] = {
      {"edited line",
       {Typed('2'), Typed('4'), Press(VK_LEFT, 0), Typed('1'), Press(VK_END, 0), Typed('0'),
        Press(VK_BACK, 8), Press(VK_RETURN, '\r')},
       LineStatus::Complete,
       "214"},
      {"Ctrl-C", {Typed('2'), Press('C', 3, LEFT_CTRL_PRESSED)}, LineStatus::Break, ""},
      {"Ctrl-Z on an empty line", {Press('Z', 0x1a, LEFT_CTRL_PRESSED)}, LineStatus::EndOfInput, ""},
      {"Ctrl-Z inside a line",
       {Typed('7'), Press('Z', 0x1a, LEFT_CTRL_PRESSED), Press(VK_RETURN, '\r')},
       LineStatus::Complete,
       "7"},
      {"Ctrl-Break from the control handler",
       {Typed('9'), Special(kBreakFromElsewhere)},
       LineStatus::Break,
       ""},
  };
  for (const Case& c : cases) {
    UseStandIn(stand);
    stand.inputMode = kCookedInput;
    stand.inputModesWhileWaiting.clear();
    stand.records.assign(c.keys.begin(), c.keys.end());
    FdSink sink(kStandardOutput);
    ConsoleOut console(sink, DetectConsoleStyle());
    ConsoleIn& input = OpenProgramInput(console);
    std::string line;
    EXPECT_EQ(input.ReadLine(console, line), c.status) << c.name;
    if (c.status == LineStatus::Complete) {
      EXPECT_EQ(line, c.line) << c.name;
    }
    if (stand.controlThread.joinable()) {
      // The join makes controlResult readable here, and leaves the thread object free for a later
      // case: assigning to a joinable std::thread would terminate the test.
      stand.controlThread.join();
      EXPECT_EQ(stand.controlResult, TRUE) << c.name << ": the program goes on to its Break";
    }
    // Without an entry the loop below would pass having checked nothing.
    ASSERT_FALSE(stand.inputModesWhileWaiting.empty()) << c.name;
    for (const DWORD mode : stand.inputModesWhileWaiting) {
      EXPECT_EQ(mode & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT), 0u)
          << c.name << ": keys are read one by one, Ctrl-C among them";
    }
    // Checked before RestoreTerminal, so the read itself must have put the mode back.
    EXPECT_EQ(stand.inputMode, kCookedInput) << c.name;
    RestoreTerminal();
  }
}

// The wait after "*Break*": any key pressed ends it, one that types nothing
// too, and the break that led to it (a control event) does not cut it short.
TEST_F(ConsoleBackend, KeyWaitEndsAtTheFirstKeyPressed) {
  struct Case {
    const char* name;
    bool afterControlBreak;
    std::vector<INPUT_RECORD> keys;
  };
  const Case cases[] = {
      {"a typed key", false, {Typed('x'), Typed('y')}},
      {"Shift alone", false, {Press(VK_SHIFT, 0), Typed('y')}},
      {"after Ctrl-Break from the control handler", true, {Typed('x'), Typed('y')}},
  };
  for (const Case& c : cases) {
    UseStandIn(stand);
    stand.inputMode = kCookedInput;
    stand.shown.clear();
    stand.records.assign(c.keys.begin(), c.keys.end());
    FdSink sink(kStandardOutput);
    ConsoleOut console(sink, DetectConsoleStyle());
    OpenProgramInput(console);
    // Leaves a break requested and its wake given before the wait begins. A wait cut short by them
    // would leave both records in the queue.
    if (c.afterControlBreak) {
      RequestBreak();
      WakeReadForBreak();
    }
    WaitForKey(console);
    // Two records were queued. A count of 0 would mean that the first key was passed over, as
    // Shift might be; 2 would mean that no key was awaited.
    EXPECT_EQ(stand.records.size(), 1u) << c.name << ": the wait took one key";
    EXPECT_NE(stand.shown.find(L"Hit any key to return to system\r\n"), std::wstring::npos) << c.name;
    EXPECT_EQ(stand.inputMode, kCookedInput) << c.name;
    RestoreTerminal();
  }
}

TEST_F(ConsoleBackend, ControlEventsEndTheProgramWithTheConsoleGivenBack) {
  struct Case {
    const char* name;
    DWORD event;
    int status;
  };
  const Case cases[] = {
      {"window closed", CTRL_CLOSE_EVENT, 129},
      {"logoff", CTRL_LOGOFF_EVENT, 129},
      {"Ctrl-C during the search", CTRL_C_EVENT, kExitBreak},
      {"Ctrl-Break during the search", CTRL_BREAK_EVENT, kExitBreak},
  };
  for (const Case& c : cases) {
    UseStandIn(stand);
    stand.outputMode = kPlainOutput;
    stand.shown.clear();
    FdSink sink(kStandardOutput);
    ConsoleOut console(sink, DetectConsoleStyle());
    // HandleConsoleControl is given only the event, so the console whose buffer is to be flushed
    // has to be registered beforehand.
    SetProgramConsole(&console);
    OpenProgramInput(console);
    console.WriteText(" 24 = 4*4+4+4");  // echoed, still in the console's buffer
    try {
      HandleConsoleControl(c.event);
      ADD_FAILURE() << c.name << ": the program went on";
    } catch (const ProcessEnded& ended) {
      EXPECT_EQ(ended.status, c.status) << c.name;
    }
    // The process has gone: the backend starts afresh before the console goes.
    UseStandIn(stand);
    EXPECT_EQ(stand.shown, L" 24 = 4*4+4+4\x1b[0m") << c.name;
    EXPECT_NE(stand.outputModeAtLastWrite & kVirtualTerminal, 0u)
        << c.name << ": the sequences written before the mode went back";
    EXPECT_EQ(stand.outputMode, kPlainOutput) << c.name;
  }
  EXPECT_EQ(HandleConsoleControl(0x7F), FALSE) << "an event of no meaning here goes on to others";
}

TEST_F(ConsoleBackend, WindowClosedWhileAKeyIsAwaited) {
  stand.records = {Typed('5'), Special(kCloseWindow)};
  FdSink sink(kStandardOutput);
  ConsoleOut console(sink, DetectConsoleStyle());
  ConsoleIn& input = OpenProgramInput(console);
  std::string line;
  try {
    input.ReadLine(console, line);
    ADD_FAILURE() << "the read went on";
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.status, 129);
  }
  UseStandIn(stand);  // the process has gone
  EXPECT_EQ(stand.inputMode, kCookedInput);
  EXPECT_EQ(stand.outputMode, kPlainOutput);
}

// A device that holds the console's first write, as a full pipe does, and
// every write once the program has ended.
class HeldSink final : public ConsoleSink {
 public:
  // Both events are manual-reset: once set they stay set, so it does not matter whether the
  // waiting side arrives before or after the signal.
  HANDLE firstWrite = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::string bytes;
  // Zero also means that no write has come yet, which is how WriteBytes knows the one to hold.
  std::size_t firstWriteSize = 0;
  std::atomic<bool> ended{false};
  std::atomic<int> writesAfterEnd{0};

  bool WriteBytes(const char* data, std::size_t size) override {
    if (ended) {
      // A write this late is counted, then its thread sleeps for ever, so the search cannot run on
      // behind the later tests.
      ++writesAfterEnd;
      ::Sleep(INFINITE);
    }
    bytes.append(data, size);
    if (firstWriteSize == 0) {
      firstWriteSize = size;
      ::SetEvent(firstWrite);
      ::WaitForSingleObject(release, INFINITE);
    }
    return true;
  }
};

// The text depends on the index alone, so the test can rebuild the expected output: Echo(0) is 13
// bytes long, Echo(10) is 14.
std::string Echo(int i) { return std::to_string(i).append(" = 4*4+4+4\r\n"); }

TEST_F(ConsoleBackend, BreakWaitsForAWriteUnderWayThenFlushesEverythingEchoed) {
  // The search on a thread of its own, which the end leaves waiting for ever,
  // as the main thread of a program that ends: what it uses is never freed.
  auto* sink = new HeldSink;
  auto* console = new ConsoleOut(*sink, ConsoleStyle::Stream);
  SetProgramConsole(console);
  std::thread([console] {
    for (int i = 0;; ++i) console->WriteRaw(Echo(i));
  }).detach();
  // From here on the search thread is known to be inside the sink's first write, which lasts until
  // release is set.
  ASSERT_EQ(::WaitForSingleObject(sink->firstWrite, 10000), WAIT_OBJECT_0);

  std::atomic<int> status{-1};
  // The exception must be caught on this thread: one that leaves a std::thread's function
  // terminates the whole program.
  std::thread handler([&status] {
    try {
      HandleConsoleControl(CTRL_BREAK_EVENT);
    } catch (const ProcessEnded& ended) {
      status = ended.status;
    }
  });
  ::Sleep(200);
  EXPECT_EQ(status, -1) << "the end came while the buffer was being written";
  ::SetEvent(sink->release);
  handler.join();
  EXPECT_EQ(status, kExitBreak);
  // Set only after the handler has finished, so that its own flush is not counted as a write after
  // the end.
  sink->ended = true;
  ::Sleep(200);
  EXPECT_EQ(sink->writesAfterEnd, 0) << "the search wrote on after the end";

  // Whole echoes in order, each once, and more than the held write: the
  // buffer filled after it was written out too.
  std::string echoed;
  int count = 0;
  while (echoed.size() < sink->bytes.size()) echoed += Echo(count++);
  // The rebuilt text stops at the first whole echo that reaches the sink's size, so a cut last
  // echo shows as a difference: 20 bytes written would be compared with 26.
  EXPECT_TRUE(sink->bytes == echoed) << sink->bytes.size() << " bytes";
  EXPECT_GT(sink->bytes.size(), sink->firstWriteSize);
}

TEST_F(ConsoleBackend, WindowClosedWhileTheReportIsWrittenEndsOnceItIsDone) {
  auto* sink = new StringSink;  // for ever, as in the test above
  auto* console = new ConsoleOut(*sink, ConsoleStyle::Stream);
  SetProgramConsole(console);
  const HANDLE inReport = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE reportDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Captures by value, because this thread may outlast the test's local variables.
  std::thread([=] {
    console->WriteRaw("8188 = 4!*4!*4!+4");
    {
      // The hold lasts to the end of this block. The handler is expected to wait for that, and the
      // 200 ms below give it time to end too early if it does not.
      const HoldSection report;
      ::SetEvent(inReport);
      ::WaitForSingleObject(reportDone, INFINITE);
    }
    // Comes after the hold is released, when the waiting handler should take over; the last check
    // expects none of this text in the sink.
    console->WriteRaw("\r\n 8192 solutions found.");
  }).detach();
  // Makes sure that the hold is in force before the close event is sent; otherwise the handler
  // could end the program before the report began.
  ASSERT_EQ(::WaitForSingleObject(inReport, 10000), WAIT_OBJECT_0);

  std::atomic<int> status{-1};
  std::thread handler([&status] {
    try {
      HandleConsoleControl(CTRL_CLOSE_EVENT);
    } catch (const ProcessEnded& ended) {
      status = ended.status;
    }
  });
  ::Sleep(200);
  EXPECT_EQ(status, -1) << "the end came while the report was being written";
  ::SetEvent(reportDone);
  handler.join();
  EXPECT_EQ(status, 129);
  EXPECT_EQ(sink->bytes, "8188 = 4!*4!*4!+4") << "what followed the report was kept out";
}

}  // namespace
}  // namespace velta
