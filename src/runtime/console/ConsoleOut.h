#pragma once
#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/console/FormatNumber.h"
#include "runtime/console/StandardStreams.h"

// The console as the program writes to it: items under the fit rule, colours,
// clearing, and line ends, buffered and shown as the device wants them (raw
// bytes on a stream, escape sequences and code page 437 as UTF-8 on a
// terminal).
namespace velta {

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

// What happens when the device refuses the console's bytes: the console marks
// itself failed and writes nothing more, and the hook, when one is set, takes
// the failure further (the fatal path, which does not return).
using ConsoleFailureHook = void (*)();
void SetConsoleFailureHook(ConsoleFailureHook hook);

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
  // no HoldSection is in force. With `lineEnd`, on a terminal, a line end
  // comes before the reset, so that what the shell writes next stands alone.
  void FinishOnSignal(bool lineEnd = false);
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
};

}  // namespace velta
