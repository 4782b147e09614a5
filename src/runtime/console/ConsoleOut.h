#pragma once
#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>

namespace velta {

enum class NumberKind { Integer16, Single, Double };

// The text form of a number: sign position (blank or "-"), then the digits.
struct NumberText {
  char bytes[40];
  int length = 0;
  std::string_view View() const { return {bytes, static_cast<std::size_t>(length)}; }
};

NumberText FormatNumber(double value, NumberKind kind);

// Where the console's bytes finally go. WriteBytes returns false when the device
// refuses them.
class ConsoleSink {
 public:
  virtual ~ConsoleSink() = default;
  virtual bool WriteBytes(const char* data, std::size_t size) = 0;
};

class FdSink : public ConsoleSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool WriteBytes(const char* data, std::size_t size) override;

 private:
  int fd_;
};

class StringSink : public ConsoleSink {
 public:
  bool WriteBytes(const char* data, std::size_t size) override {
    bytes.append(data, size);
    return true;
  }
  std::string bytes;
};

class NullSink : public ConsoleSink {
 public:
  bool WriteBytes(const char*, std::size_t) override { return true; }
};

// Stream: raw bytes, nothing for colours or clearing. Terminal: escape sequences
// and code page 437 shown as UTF-8. TerminalPlain: a terminal that takes no
// escape sequences (TERM unset, empty or dumb).
enum class ConsoleStyle { Stream, Terminal, TerminalPlain };

// Chooses the style for standard output: on POSIX from isatty and TERM, on
// Windows from whether it is a console and takes virtual-terminal sequences.
ConsoleStyle DetectConsoleStyle();

// Whether a terminal gets colours: not when the environment variable NO_COLOR
// is present and not empty.
enum class ConsoleColors { On, Off };
ConsoleColors DetectConsoleColors();

class ConsoleOut {
 public:
  static constexpr int kWidth = 80;

  // Without colours a terminal gets every sequence but the colour ones: no
  // SetColor, no background in ClearScreen, no attribute reset at the end.
  ConsoleOut(ConsoleSink& sink, ConsoleStyle style, ConsoleColors colors = ConsoleColors::On)
      : sink_(sink),
        style_(style),
        colored_(style == ConsoleStyle::Terminal && colors == ConsoleColors::On) {}
  ConsoleOut(const ConsoleOut&) = delete;
  ConsoleOut& operator=(const ConsoleOut&) = delete;
  ~ConsoleOut();

  void SetColor(int foreground, int background);
  void ClearScreen();
  // One item each, under the fit rule.
  void WriteText(std::string_view text);
  void WriteNumber(double value, NumberKind kind);
  void WriteLineEnd();
  // Bytes at the cursor with no fit rule: the "? " of the line input and the
  // characters echoed as they are typed.
  void WriteRaw(std::string_view bytes);
  // Terminal control bytes that take no column (BEL), or that take the cursor
  // back along the line by `columnsBack` characters (the line editor's moves).
  void WriteControl(std::string_view bytes, int columnsBack = 0);

  void Flush();
  // The end of the program on this console: the attributes reset, all flushed.
  void Finish();
  // The same at the end by a signal, safe in its handler: the buffer and the
  // reset go straight to the sink, and a refusal is passed over. Only while
  // the console is not Busy.
  void FinishOnSignal();
  // True while the buffer is being changed or written out.
  bool Busy() const { return busy_ != 0; }
  // After a stop by a signal, which FinishOnSignal gave the terminal back
  // for: the current colour pair again, straight to the sink. Safe in the
  // handler, under the same condition.
  void ResumeOnSignal();

  int Column() const { return column_; }
  // The text written since the last line end (the line editor's prompt), as
  // far as it fits; the line editor's own moves are not followed.
  std::string_view LineSoFar() const { return {lineSoFar_, lineSoFarLength_}; }
  ConsoleStyle Style() const { return style_; }
  bool IsTerminal() const { return style_ != ConsoleStyle::Stream; }

 private:
  void Emit(std::string_view bytes);
  void Append(const char* data, std::size_t size);
  void Advance(std::size_t count);
  void Record(std::string_view bytes);

  // Marks a change or write-out of the buffer. A terminating signal that comes
  // meanwhile waits until the outermost section ends, so the end by a signal
  // flushes neither half-copied bytes nor bytes that a write under way has
  // already sent; then the section lets it act.
  class BusySection {
   public:
    explicit BusySection(ConsoleOut& console);
    ~BusySection();
    BusySection(const BusySection&) = delete;
    BusySection& operator=(const BusySection&) = delete;

   private:
    ConsoleOut& console_;
  };

  ConsoleSink& sink_;
  ConsoleStyle style_;
  bool colored_;  // colour sequences are written
  int column_ = 0;  // characters already on the current line
  bool failed_ = false;
  volatile std::sig_atomic_t color_ = -1;  // the last SetColor's pair, as an index
  char lineSoFar_[128];
  std::size_t lineSoFarLength_ = 0;
  char buffer_[8192];
  std::size_t used_ = 0;
  volatile std::sig_atomic_t busy_ = 0;  // nested BusySections
};

}  // namespace velta
