#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace velta {

class ConsoleOut;

constexpr std::size_t kMaxLineLength = 255;

// ReadFailed: the input did not end, its read failed (ReadError says why).
enum class LineStatus { Complete, EndOfInput, ReadFailed, Break };

// Where ReadNumberLine takes its line from. A reader echoes what it reads and
// ends the line on the console, as Enter does.
class ConsoleIn {
 public:
  virtual ~ConsoleIn() = default;
  virtual LineStatus ReadLine(ConsoleOut& console, std::string& line) = 0;
  // After ReadFailed: the host's error (errno) of the read.
  int ReadError() const { return readError_; }

 protected:
  int readError_ = 0;
};

// Called before every read of the descriptor: waits until it can be read and
// returns true, or returns false to end the line with Break (Ctrl-C while the
// line was being read).
using InputWait = bool (*)(int fd);

// A line from a descriptor that is not a raw terminal: up to LF, a CR before the
// LF dropped, at most 255 bytes kept; the line is echoed as if it were typed.
// A read that fails ends the input as its end does, a line begun counting as
// complete; only where no line is left is it told apart, as ReadFailed.
class StreamLineReader : public ConsoleIn {
 public:
  explicit StreamLineReader(int fd) : fd_(fd) {}
  LineStatus ReadLine(ConsoleOut& console, std::string& line) override;
  void SetInputWait(InputWait wait) { inputWait_ = wait; }

 private:
  int fd_;
  InputWait inputWait_ = nullptr;
  char buffer_[512];
  std::size_t size_ = 0;
  std::size_t next_ = 0;
  bool ended_ = false;
};

enum class NumberLineResult { Valid, Invalid, Overflow };

// The line syntax: one numeral, optionally "!" or "#", then only blanks; an
// empty or blank line reads 0. The value is rounded to single precision.
NumberLineResult ParseNumberLine(std::string_view line, float& value);

// "? ", a line, and again with "Redo from start" until the line holds a number.
// Returns Complete with value set, or why no number could be had.
LineStatus ReadNumberLine(ConsoleOut& console, ConsoleIn& input, float& value);

}  // namespace velta
