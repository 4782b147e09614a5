// A terminating signal at each moment of a run, on a pipe and on a terminal:
// everything echoed before it arrives, the report is whole or absent, the
// terminal is given back, and the program ends by that same signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>

#include "ChildProcess.h"
#include "PtyChild.h"
#include "TestSupport.h"
#include "results/ReportFile.h"
#include "runtime/Hold.h"
#include "runtime/console/ConsoleOut.h"
#include "runtime/console/StandardStreams.h"
#include "runtime/input/Terminal.h"
#include "runtime/process/EndSignals.h"
#include "runtime/process/FaultPolicy.h"
#include "runtime/process/StopSignals.h"
#include "search/SearchDriver.h"

namespace velta::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kPrompt[] = "Enter solutions to search for(24-8192)? ";
constexpr char kTerm[] = "xterm-256color";
constexpr char kLastEcho[] = " 1297 = -!(4!^4/4^4)";  // the last solution of N = 8192
constexpr int kSmallPipe = 4096;

// A transcript without its summary: up to the empty line before it.
std::string BeforeSummary(const std::string& transcript) {
  const std::size_t summary = transcript.find(" calculations complete.");
  return transcript.substr(0, transcript.rfind("\r\n\r\n", summary) + 2);
}

// SIGQUIT's default action would leave a core file.
void NoCoreFile() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// Appends what `fd` has to `out` within `timeoutMs`; false at its end.
bool ReadAvailable(int fd, std::string& out, int timeoutMs) {
  pollfd ready{fd, POLLIN, 0};
  if (poll(&ready, 1, timeoutMs) <= 0) return true;
  char buffer[4096];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) out.append(buffer, static_cast<std::size_t>(got));
  return got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN));
}

// The program on either console, driven the same way.
class ProgramRun {
 public:
  virtual ~ProgramRun() = default;
  virtual void Type(std::string_view keys) = 0;
  virtual bool WaitForOutput(std::string_view text) = 0;
  virtual bool WaitUntilBlocked() = 0;
  virtual void Signal(int signal) = 0;
  virtual bool WaitForExit() = 0;
  virtual const std::string& Output() const = 0;
  virtual int TermSignal() const = 0;
};

class PtyRun final : public ProgramRun {
 public:
  explicit PtyRun(const std::string& dir)
      : child_(
            [] {
              NoCoreFile();
              PtyChild::Program()();
            },
            kTerm, dir) {}
  void Type(std::string_view keys) override { child_.Type(keys); }
  bool WaitForOutput(std::string_view text) override { return child_.WaitForOutput(text); }
  bool WaitUntilBlocked() override { return child_.WaitUntilBlocked(); }
  void Signal(int signal) override { child_.Signal(signal); }
  bool WaitForExit() override { return child_.WaitForExit(); }
  const std::string& Output() const override { return child_.Output(); }
  int TermSignal() const override { return child_.TermSignal(); }
  bool ModeGivenBack() const { return SameMode(child_.Mode(), child_.StartMode()); }
  void StopOutput() { child_.StopOutput(); }
  int UnreadKeys() const { return child_.UnreadKeys(); }
  long Sleeps() const { return child_.Sleeps(); }

 private:
  PtyChild child_;
};

// Standard input a pipe that stays open, standard output a pipe that holds
// `pipeSize` bytes (0: the system's size), standard error gone.
class PipeRun final : public ProgramRun {
 public:
  // `ignored`: a signal ignored from the start, as nohup leaves SIGHUP.
  // `unread`: bytes already in the output pipe when the program starts, which
  // Output() leaves out once the program has ended.
  PipeRun(const std::string& dir, int pipeSize, int ignored = 0, std::string_view unread = {}) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    if (pipeSize > 0) fcntl(out[0], F_SETPIPE_SZ, pipeSize);
    capacity_ = static_cast<std::size_t>(fcntl(out[0], F_GETPIPE_SZ));
    unread_ = unread.size();
    if (write(out[1], unread.data(), unread.size()) != static_cast<ssize_t>(unread.size())) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      for (const int fd : {in[0], in[1], out[0], out[1], null}) close(fd);
      ResetSignals();
      if (ignored != 0) signal(ignored, SIG_IGN);
      NoCoreFile();
      if (chdir(dir.c_str()) != 0) _exit(126);
      ExecProgram(VELTA_BINARY);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~PipeRun() override {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
  }
  PipeRun(const PipeRun&) = delete;
  PipeRun& operator=(const PipeRun&) = delete;

  void Type(std::string_view keys) override {
    const ssize_t ignored = write(input_, keys.data(), keys.size());
    (void)ignored;
  }
  bool WaitForOutput(std::string_view text) override {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (out_.find(text) == std::string::npos) {
      if (Clock::now() >= deadline || !ReadAvailable(output_, out_, 50)) return false;
    }
    return true;
  }
  bool WaitUntilBlocked() override { return WaitUntilBlocked(5000); }
  bool WaitUntilBlocked(int timeoutMs) { return WaitUntilAsleep(pid_, timeoutMs); }
  void Signal(int signal) override { kill(pid_, signal); }
  // The output's reader goes: the program's next write to it fails.
  void CloseOutput() {
    close(output_);
    output_ = -1;
  }
  bool WaitForExit() override {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (output_ >= 0 && ReadAvailable(output_, out_, 50)) {
      if (Clock::now() >= deadline) return false;
    }
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return false;
    out_.erase(0, unread_);
    ended_ = true;
    termSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return true;
  }
  const std::string& Output() const override { return out_; }
  int TermSignal() const override { return termSignal_; }
  std::size_t Capacity() const { return capacity_; }  // what the output pipe holds

 private:
  pid_t pid_ = -1;
  std::size_t capacity_ = 0;
  std::size_t unread_ = 0;
  int input_ = -1;
  int output_ = -1;
  bool ended_ = false;
  int termSignal_ = 0;
  std::string out_;
};

// velta.txt as a FIFO with a reader that takes nothing until asked: the report
// write waits there, once the FIFO's own buffer is full.
class ReportFifo {
 public:
  explicit ReportFifo(const std::string& path) {
    mkfifo(path.c_str(), 0644);
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  }
  ~ReportFifo() { close(fd_); }
  ReportFifo(const ReportFifo&) = delete;
  ReportFifo& operator=(const ReportFifo&) = delete;
  // Everything until the writer closes it.
  std::string ReadToEnd() {
    std::string bytes;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline && ReadAvailable(fd_, bytes, 50)) {
    }
    return bytes;
  }

 private:
  int fd_ = -1;
};

enum class Console { Pipe, Terminal };
enum class Moment { Prompt, Search, Report };
constexpr const char* kMoments[] = {"AtPrompt", "InSearch", "InReport"};

struct SignalName {
  int signal;
  const char* name;
};
// Every signal whose default action ends the process and that the program
// does not raise itself.
constexpr SignalName kSignals[] = {
    {SIGINT, "Interrupt"},     {SIGTERM, "Terminate"}, {SIGHUP, "Hangup"}, {SIGQUIT, "Quit"},
    {SIGALRM, "Alarm"},        {SIGUSR1, "User1"},     {SIGUSR2, "User2"}, {SIGVTALRM, "VirtualAlarm"},
    {SIGPROF, "Profile"},      {SIGXCPU, "CpuLimit"},
#ifdef SIGPOLL
    {SIGPOLL, "Poll"},
#endif
#ifdef SIGPWR
    {SIGPWR, "Power"},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, "StackFault"},
#endif
};

using SignalCase = std::tuple<SignalName, Moment, Console>;

void PrintTo(const SignalName& signal, std::ostream* out) { *out << signal.name; }
void PrintTo(Moment moment, std::ostream* out) { *out << kMoments[static_cast<int>(moment)]; }
void PrintTo(Console console, std::ostream* out) {
  *out << (console == Console::Pipe ? "OnPipe" : "OnTerminal");
}

std::string CaseName(const ::testing::TestParamInfo<SignalCase>& info) {
  const auto& [signal, moment, console] = info.param;
  return std::string(signal.name) + kMoments[static_cast<int>(moment)] +
         (console == Console::Pipe ? "OnPipe" : "OnTerminal");
}

class SignalEnd : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalEnd, EverythingEchoedArrivesAndTheSignalEndsTheProgram) {
  const auto& [signal, moment, console] = GetParam();
  TempDir dir;
  const std::string report = dir.File("velta.txt");
  std::unique_ptr<ReportFifo> fifo;
  if (moment == Moment::Report) fifo = std::make_unique<ReportFifo>(report);
  std::unique_ptr<ProgramRun> run;
  PtyRun* terminal = nullptr;
  PipeRun* pipeRun = nullptr;
  if (console == Console::Terminal) {
    auto pty = std::make_unique<PtyRun>(dir.Path());
    terminal = pty.get();
    run = std::move(pty);
  } else {
    // A pipe that fills at once holds the search in a write of the console's
    // buffer; for the report the whole transcript must fit.
    auto piped = std::make_unique<PipeRun>(dir.Path(), moment == Moment::Search ? kSmallPipe : 0);
    pipeRun = piped.get();
    run = std::move(piped);
  }
  const char* enter = console == Console::Terminal ? "\r" : "\n";

  ASSERT_TRUE(run->WaitForOutput(kPrompt));
  switch (moment) {
    case Moment::Prompt:
      run->Type("12");
      if (console == Console::Terminal) {
        ASSERT_TRUE(run->WaitForOutput("? 12"));
        ASSERT_FALSE(terminal->ModeGivenBack()) << "the line editor has the terminal in raw mode";
      }
      ASSERT_TRUE(run->WaitUntilBlocked());
      break;
    case Moment::Search:
      run->Type(std::string("8192") + enter);
      if (console == Console::Terminal) {
        ASSERT_TRUE(run->WaitForOutput("Solution set: 1 of 17"));
      }
      ASSERT_TRUE(run->WaitUntilBlocked()) << "the search ended before the console filled up";
      break;
    case Moment::Report:
      run->Type(std::string("8192") + enter);
      if (console == Console::Terminal) {
        ASSERT_TRUE(run->WaitForOutput(kLastEcho));
      }
      ASSERT_TRUE(run->WaitUntilBlocked());
      break;
  }
  run->Signal(signal.signal);
  // The signal is taken before the console is read again: a program that ended
  // at once would leave the rest of a write under way unsent.
  run->WaitUntilBlocked();
  const std::string reportBytes = fifo != nullptr ? fifo->ReadToEnd() : "";
  ASSERT_TRUE(run->WaitForExit());
  EXPECT_EQ(run->TermSignal(), signal.signal);

  // On a terminal standard error is the terminal, where an emulator reports
  // SIGQUIT after the program's own last bytes.
  const std::string out = WithoutEmulatorReport(run->Output());
  const std::string golden = Fixture("N8192.transcript");
  EXPECT_EQ(out.find("calculations complete."), std::string::npos);
  const bool breakExpected = moment == Moment::Prompt && signal.signal == SIGINT;
  EXPECT_EQ(out.find("*Break*") != std::string::npos, breakExpected);
  EXPECT_EQ(out.find("Hit any key"), std::string::npos);
  if (moment == Moment::Report) {
    EXPECT_TRUE(reportBytes == Fixture("N8192.velta.txt"))
        << "a report of " << reportBytes.size() << " bytes";
  } else {
    EXPECT_FALSE(std::filesystem::exists(report));
  }

  if (console == Console::Terminal) {
    // At the prompt the line is open: a line end first, for the shell's message.
    EXPECT_TRUE(out.ends_with(moment == Moment::Prompt ? "\r\n\x1b[0m" : "\x1b[0m")) << out;
    EXPECT_TRUE(terminal->ModeGivenBack());
    if (breakExpected) {
      EXPECT_NE(out.find("? 12*Break*"), std::string::npos);
    }
    return;
  }
  switch (moment) {
    case Moment::Prompt:
      // What was read of the line shows before "*Break*", as it would typed.
      EXPECT_EQ(out, std::string(kPrompt) + (breakExpected ? "12*Break*" : ""));
      break;
    case Moment::Search:
      // The signal came while the console's buffer was being written, with the
      // pipe full: the rest of that write and what followed it arrived too.
      EXPECT_TRUE(golden.starts_with(out));
      EXPECT_GT(out.size(), std::string_view(kPrompt).size() + pipeRun->Capacity());
      break;
    case Moment::Report:
      // Everything up to the summary, which the signal left unwritten.
      EXPECT_EQ(out, BeforeSummary(golden));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalEnd,
                         ::testing::Combine(::testing::ValuesIn(kSignals),
                                            ::testing::Values(Moment::Prompt, Moment::Search,
                                                              Moment::Report),
                                            ::testing::Values(Console::Pipe, Console::Terminal)),
                         CaseName);

// SIGPIPE sent from outside is an end like the others, except while the report
// is written, where it is ignored so that a FIFO's reader that goes is a
// failing write (ReportInAFifo below).
constexpr SignalName kPipeSignal{SIGPIPE, "BrokenPipe"};
INSTANTIATE_TEST_SUITE_P(Sent, SignalEnd,
                         ::testing::Combine(::testing::Values(kPipeSignal),
                                            ::testing::Values(Moment::Prompt, Moment::Search),
                                            ::testing::Values(Console::Pipe, Console::Terminal)),
                         CaseName);

// An output that takes nothing more holds the first signal up; a second one
// ends the program at once, by that second signal.
class SecondSignal : public ::testing::TestWithParam<Moment> {};

TEST_P(SecondSignal, EndsTheProgramWhileTheFirstWaits) {
  TempDir dir;
  std::unique_ptr<ReportFifo> fifo;
  if (GetParam() == Moment::Report) fifo = std::make_unique<ReportFifo>(dir.File("velta.txt"));
  PipeRun run(dir.Path(), GetParam() == Moment::Search ? kSmallPipe : 0);
  ASSERT_TRUE(run.WaitForOutput(kPrompt));
  run.Type("8192\n");
  ASSERT_TRUE(run.WaitUntilBlocked());
  run.Signal(SIGTERM);
  ASSERT_TRUE(run.WaitUntilBlocked()) << "the first signal waits for the output";
  run.Signal(SIGHUP);
  EXPECT_FALSE(run.WaitUntilBlocked()) << "still waiting after the second signal";
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_EQ(run.TermSignal(), SIGHUP);
}

INSTANTIATE_TEST_SUITE_P(Outputs, SecondSignal, ::testing::Values(Moment::Search, Moment::Report),
                         [](const auto& info) {
                           return std::string(kMoments[static_cast<int>(info.param)]);
                         });

// velta.txt a FIFO that nobody opens: the report's open waits for a reader,
// and one signal ends that wait and the program, with no fatal line.
TEST(ReportOpen, OneSignalEndsTheWaitForAReader) {
  TempDir dir;
  mkfifo(dir.File("velta.txt").c_str(), 0644);
  PipeRun run(dir.Path(), 0);
  ASSERT_TRUE(run.WaitForOutput(kPrompt));
  run.Type("24\n");
  // Everything echoed is out before the open waits.
  ASSERT_TRUE(run.WaitForOutput(BeforeSummary(Fixture("N24.transcript"))));
  ASSERT_TRUE(run.WaitUntilBlocked());
  run.Signal(SIGTERM);
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_EQ(run.TermSignal(), SIGTERM);
  EXPECT_EQ(run.Output(), BeforeSummary(Fixture("N24.transcript")));
}

// The output's reader gone while the report waits on a FIFO: the end by a
// signal still flushes what the console holds, and the failing write there
// must not turn it into an end by SIGPIPE.
TEST(EndBySignal, GoneReaderOfTheOutputLeavesTheEndToTheSignal) {
  TempDir dir;
  ReportFifo fifo(dir.File("velta.txt"));
  PipeRun run(dir.Path(), 0);
  ASSERT_TRUE(run.WaitForOutput(kPrompt));
  run.Type("8192\n");
  ASSERT_TRUE(run.WaitUntilBlocked());
  run.CloseOutput();
  run.Signal(SIGTERM);
  fifo.ReadToEnd();
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_EQ(run.TermSignal(), SIGTERM);
}

// The same with bytes still in the console's buffer, which the end writes out
// into the pipe whose reader has gone.
TEST(EndBySignal, FlushIntoAGoneReaderLeavesTheEndToTheSignal) {
  ChildOptions options;
  options.closeOutputAfter = 0;
  const ChildResult run = RunChild(
      [] {
        static FdSink sink(STDOUT_FILENO);
        static ConsoleOut console(sink, ConsoleStyle::Stream);
        InstallProgramFaultHandler(&console);
        InstallEndSignalHandlers();
        console.WriteText("held in the buffer");
        raise(SIGTERM);
        _exit(3);
      },
      options);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.termSignal, SIGTERM);
}

// Two signals at once, as TERM and INT sent back to back arrive: held while
// both are sent, then let in together, outside a hold (the first ends the
// program from its handler) and inside one (the first waits for its end).
// Either way the end is the first one's, and what the console holds is
// written out whole before it, with the colour reset on a terminal.
class SignalsAtOnce : public ::testing::TestWithParam<std::tuple<bool, Console>> {};

[[noreturn]] void EndByTwoSignalsAtOnce(bool insideHold) {
  static FdSink sink(STDOUT_FILENO);
  static ConsoleOut console(sink, DetectConsoleStyle());
  InstallProgramFaultHandler(&console);
  InstallEndSignalHandlers();
  console.WriteText("held in the buffer");
  sigset_t both;
  sigset_t before;
  sigemptyset(&both);
  sigaddset(&both, SIGTERM);
  sigaddset(&both, SIGINT);
  sigprocmask(SIG_BLOCK, &both, &before);
  raise(SIGTERM);
  raise(SIGINT);
  if (insideHold) {
    const HoldSection hold;
    sigprocmask(SIG_SETMASK, &before, nullptr);
  } else {
    sigprocmask(SIG_SETMASK, &before, nullptr);
  }
  _exit(3);
}

TEST_P(SignalsAtOnce, EndAsOneDoesWithEverythingWrittenOut) {
  // Plain copies: clang 14 lets no lambda capture a structured binding.
  const bool insideHold = std::get<0>(GetParam());
  const Console console = std::get<1>(GetParam());
  std::string out;
  int termSignal = 0;
  if (console == Console::Pipe) {
    const ChildResult run = RunChild([insideHold] { EndByTwoSignalsAtOnce(insideHold); });
    ASSERT_FALSE(run.timedOut);
    out = run.out;
    termSignal = run.termSignal;
    EXPECT_EQ(out, "held in the buffer");
  } else {
    PtyChild child([insideHold] { EndByTwoSignalsAtOnce(insideHold); }, kTerm);
    ASSERT_TRUE(child.WaitForExit());
    out = child.Output();
    termSignal = child.TermSignal();
    EXPECT_TRUE(out.ends_with("held in the buffer\x1b[0m")) << out;
  }
  EXPECT_TRUE(termSignal == SIGINT || termSignal == SIGTERM) << termSignal;
}

INSTANTIATE_TEST_SUITE_P(Moments, SignalsAtOnce,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(Console::Pipe, Console::Terminal)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "InsideTheHold"
                                                                      : "OutsideTheHold") +
                                  (std::get<1>(info.param) == Console::Pipe ? "OnPipe" : "OnTerminal");
                         });

// A console sink that sends the process a signal right after its first
// write: during the end by a signal that is in the flush, after the terminal
// was given back, with the bytes out but not yet taken from the buffer.
class SignallingSink final : public ConsoleSink {
 public:
  explicit SignallingSink(int signal) : signal_(signal) {}
  bool WriteBytes(const char* data, std::size_t size) override {
    const bool written = WriteStandardStream(STDOUT_FILENO, data, size);
    if (signal_ != 0) raise(std::exchange(signal_, 0));
    return written;
  }

 private:
  int signal_;
};

// In the child: "held" in the console of a raw terminal, with the end and stop
// handlers in place; then `first` is raised, and the console's first write, in
// the handling of it, raises `during`.
[[noreturn]] void HeldEchoThenSignals(int during, int first) {
  static SignallingSink sink(during);
  static ConsoleOut console(sink, DetectConsoleStyle());
  InstallProgramFaultHandler(&console);
  OpenTerminalInput();
  EnterRawMode();
  InstallEndSignalHandlers();
  InstallStopHandlers(console);
  console.WriteText("held");
  raise(first);
  _exit(3);
}

// A continue, or a stop that an orphaned process group discards and so goes
// on at once, during the end at the prompt: the terminal stays given back,
// and nothing is written twice.
class DuringTheEnd : public ::testing::TestWithParam<SignalName> {};

TEST_P(DuringTheEnd, TheTerminalStaysGivenBack) {
  const int sent = GetParam().signal;
  PtyChild child([sent] { HeldEchoThenSignals(sent, SIGTERM); }, kTerm);
  ASSERT_TRUE(child.WaitForExit());
  EXPECT_EQ(child.TermSignal(), SIGTERM);
  EXPECT_TRUE(child.Output().ends_with("held\x1b[0m")) << child.Output();
  EXPECT_EQ(child.Output().find("held"), child.Output().rfind("held")) << child.Output();
  EXPECT_TRUE(SameMode(child.Mode(), child.StartMode()));
}

INSTANTIATE_TEST_SUITE_P(Signals, DuringTheEnd,
                         ::testing::Values(SignalName{SIGCONT, "Continue"}, SignalName{SIGTSTP, "Stop"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An end by a signal that comes while a stop gives the terminal back (its
// flush, here): the end waits for the stop's handler, so that nothing the
// console holds is written twice.
TEST(DuringAStop, AnEndWritesNothingTwice) {
  // The stop is discarded: the process group is orphaned.
  PtyChild child([] { HeldEchoThenSignals(SIGTERM, SIGTSTP); }, kTerm);
  ASSERT_TRUE(child.WaitForExit());
  EXPECT_EQ(child.TermSignal(), SIGTERM);
  EXPECT_EQ(child.Output().find("held"), child.Output().rfind("held")) << child.Output();
  EXPECT_TRUE(SameMode(child.Mode(), child.StartMode()));
}

// The second signal that cuts short a wait for a stalled terminal still gives
// the terminal its mode back. The terminal's output is stopped (as by Ctrl-S)
// before a key is typed: once the program has read the key and sleeps again,
// it sleeps in the write of its echo.
TEST(SecondSignal, GivesTheTerminalBackWhenItCutsTheWaitShort) {
  TempDir dir;
  PtyRun run(dir.Path());
  ASSERT_TRUE(run.WaitForOutput(kPrompt));
  run.Type("12");
  ASSERT_TRUE(run.WaitForOutput("? 12"));
  run.StopOutput();
  ASSERT_TRUE(run.WaitUntilBlocked()) << "waiting for a key";
  const long sleeps = run.Sleeps();
  run.Type("3");
  for (int i = 0; i < 500 && (run.UnreadKeys() != 0 || run.Sleeps() <= sleeps); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(run.UnreadKeys(), 0) << "the key was never read";
  ASSERT_TRUE(run.WaitUntilBlocked()) << "the echo's write waits";
  run.Signal(SIGTERM);
  ASSERT_TRUE(run.WaitUntilBlocked()) << "the first signal waits for the stopped terminal";
  run.Signal(SIGTERM);
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_EQ(run.TermSignal(), SIGTERM);
  EXPECT_TRUE(run.ModeGivenBack());
}

// A signal ignored when the program starts (nohup, a shell's trap '' SIG)
// stays ignored: at the prompt it changes nothing, and the run goes on.
class IgnoredAtStart : public ::testing::TestWithParam<SignalName> {};

TEST_P(IgnoredAtStart, StaysIgnored) {
  TempDir dir;
  PipeRun run(dir.Path(), 0, GetParam().signal);
  ASSERT_TRUE(run.WaitForOutput(kPrompt));
  ASSERT_TRUE(run.WaitUntilBlocked());
  run.Signal(GetParam().signal);
  run.Type("24\n");
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_EQ(run.TermSignal(), 0);
  EXPECT_EQ(run.Output(), Fixture("N24.transcript"));
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredAtStart, ::testing::ValuesIn(kSignals),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Sent, IgnoredAtStart, ::testing::Values(kPipeSignal),
                         [](const auto& info) { return std::string(info.param.name); });

// The report in a regular file, its writes slowed and signals sent at its
// first blocks: each waits for the close, then the first ends the program.
void SignalsAtTheFirstBlocks(int block) {
  static constexpr int kSent[] = {SIGTERM, SIGHUP, SIGINT, SIGTERM};
  if (block < static_cast<int>(std::size(kSent))) kill(getpid(), kSent[block]);
  const timespec pause{0, 1'000'000};
  nanosleep(&pause, nullptr);
}

TEST(ReportInAFile, FinishedWhateverSignalsComeMeanwhile) {
  TempDir dir;
  const ChildResult run = RunChild(
      [&] {
        if (chdir(dir.Path().c_str()) != 0) _exit(126);
        NoCoreFile();
        SetReportBlockHook(SignalsAtTheFirstBlocks);
        RunSearch();
      },
      WithInput("8192\n"));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.termSignal, SIGTERM);
  EXPECT_EQ(run.out, BeforeSummary(Fixture("N8192.transcript")));
  EXPECT_TRUE(ReadFile(dir.File("velta.txt")) == Fixture("N8192.velta.txt"))
      << "a report of " << ReadFile(dir.File("velta.txt")).size() << " bytes";
}

// Signals sent the moment velta.txt is open, before anything else is done with
// it: two of them, or SIGPIPE from outside. The old report stays as it is
// until the new one can be written whole, and it is; then the first signal
// ends the program.
struct OpenCase {
  const char* name;
  void (*atOpen)();
  int ending;
};
std::ostream& operator<<(std::ostream& out, const OpenCase& c) { return out << c.name; }

class SignalsAtTheOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(SignalsAtTheOpen, LeaveTheReportWhole) {
  TempDir dir;
  WriteFile(dir.File("velta.txt"), "an older report\r\n");
  const OpenCase& c = GetParam();
  const ChildResult run = RunChild(
      [&] {
        if (chdir(dir.Path().c_str()) != 0) _exit(126);
        NoCoreFile();
        SetReportOpenHook(c.atOpen);
        RunSearch();
      },
      WithInput("24\n"));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.termSignal, c.ending);
  EXPECT_EQ(run.out, BeforeSummary(Fixture("N24.transcript")));
  EXPECT_EQ(ReadFile(dir.File("velta.txt")), Fixture("N24.velta.txt"));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalsAtTheOpen,
                         ::testing::Values(OpenCase{"TwoSignals",
                                                    [] {
                                                      kill(getpid(), SIGTERM);
                                                      kill(getpid(), SIGHUP);
                                                    },
                                                    SIGTERM},
                                           OpenCase{"SentBrokenPipe", [] { kill(getpid(), SIGPIPE); },
                                                    SIGPIPE}),
                         [](const auto& info) { return std::string(info.param.name); });

// After the report SIGPIPE has its action of before again: standard output's
// reader gone during the summary ends the program by SIGPIPE, as anywhere
// else, not by fault 57.
void OutputReaderGoesAtTheFirstBlock(int block) {
  if (block != 0) return;
  int gone[2];
  if (pipe(gone) != 0) _exit(126);
  close(gone[0]);
  dup2(gone[1], STDOUT_FILENO);
  close(gone[1]);
}

TEST(AfterTheReport, SigpipeEndsTheProgramAgain) {
  TempDir dir;
  const ChildResult run = RunChild(
      [&] {
        if (chdir(dir.Path().c_str()) != 0) _exit(126);
        SetReportBlockHook(OutputReaderGoesAtTheFirstBlock);
        RunSearch();
      },
      WithInput("24\n"));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.termSignal, SIGPIPE) << run.err;
  EXPECT_EQ(run.out, BeforeSummary(Fixture("N24.transcript")));
  EXPECT_EQ(ReadFile(dir.File("velta.txt")), Fixture("N24.velta.txt"));
}

// After a report in a regular file, a second signal cuts short again a write
// that waits: the summary, into a pipe nobody reads that has room for
// everything before it and not for it.
TEST(AfterTheReport, SecondSignalCutsTheSummaryShort) {
  TempDir dir;
  const std::string beforeSummary = BeforeSummary(Fixture("N24.transcript"));
  const std::string unread(kSmallPipe - beforeSummary.size() - 16, 'z');
  PipeRun run(dir.Path(), kSmallPipe, 0, unread);
  ASSERT_EQ(run.Capacity(), static_cast<std::size_t>(kSmallPipe));
  run.Type("24\n");
  const std::string report = Fixture("N24.velta.txt");
  for (int i = 0; i < 500 && ReadFile(dir.File("velta.txt")) != report; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(ReadFile(dir.File("velta.txt")), report);
  ASSERT_TRUE(run.WaitUntilBlocked()) << "the summary's write waits";
  run.Signal(SIGTERM);
  ASSERT_TRUE(run.WaitUntilBlocked()) << "the first signal waits for the output";
  run.Signal(SIGTERM);
  EXPECT_FALSE(run.WaitUntilBlocked(1000)) << "still waiting after the second signal";
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_EQ(run.TermSignal(), SIGTERM);
  EXPECT_EQ(run.Output(), beforeSummary);
}

// velta.txt a FIFO whose reader takes a part and leaves: the write that fails
// is a write that fails outright, with the whole echo before its fatal line.
TEST(ReportInAFifo, ReaderThatLeavesIsAFailingWrite) {
  TempDir dir;
  const std::string path = dir.File("velta.txt");
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  std::string taken;
  std::thread reader([&] {
    const int fd = open(path.c_str(), O_RDONLY);
    char buffer[4096];
    for (ssize_t got = 1; got > 0 && taken.size() < 8192;) {
      got = read(fd, buffer, sizeof buffer);
      if (got > 0) taken.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
  });
  const ChildResult run = RunChild(
      [&] {
        if (chdir(dir.Path().c_str()) != 0) _exit(126);
        ExecProgram(VELTA_BINARY);
      },
      WithInput("8192\n"));
  reader.join();
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.termSignal, 0);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, BeforeSummary(Fixture("N8192.transcript")) + "Fatal error  75 \r\n");
  EXPECT_EQ(run.err, "velta: fatal error 75: velta.txt cannot be written (its reader has gone)\n");
  EXPECT_TRUE(Fixture("N8192.velta.txt").starts_with(taken));
}

}  // namespace
}  // namespace velta::test
