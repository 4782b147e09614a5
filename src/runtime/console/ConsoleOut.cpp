#include "runtime/console/ConsoleOut.h"

#include <cstring>
#include <iterator>

#include "runtime/Hold.h"
#include "runtime/console/StandardStreams.h"
#include "runtime/console/Utf8.h"

namespace velta {

namespace {

// Code page 437, bytes 128 to 255, as Unicode code points.
constexpr char16_t kCodePage437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The palette numbers the program uses and their SGR sequences, on black.
struct ColorCode {
  int palette;
  const char* sgr;
};
constexpr ColorCode kForegrounds[] = {{15, "\x1b[97;40m"}, {14, "\x1b[93;40m"}, {7, "\x1b[37;40m"}};

ConsoleFailureHook failureHook = nullptr;

void Failed() {
  if (failureHook != nullptr) failureHook();
}

}  // namespace

bool FdSink::WriteBytes(const char* data, std::size_t size) {
  return WriteStandardStream(fd_, data, size);
}

void SetConsoleFailureHook(ConsoleFailureHook hook) { failureHook = hook; }

// Every change or write-out of the buffer is a section of the hold: an end by
// a signal that comes meanwhile then flushes neither half-copied bytes nor
// bytes that a write under way has already sent.
ConsoleOut::~ConsoleOut() {
  const HoldSection busy;
  if (!failed_ && used_ > 0) sink_.WriteBytes(buffer_, used_);
  used_ = 0;
}

void ConsoleOut::Append(const char* data, std::size_t size) {
  if (failed_) return;
  const HoldSection busy;
  if (used_ + size > sizeof buffer_) {
    Flush();
    if (failed_) return;
  }
  if (size > sizeof buffer_) {
    if (!sink_.WriteBytes(data, size)) {
      failed_ = true;
      Failed();
    }
    return;
  }
  std::memcpy(buffer_ + used_, data, size);
  used_ += size;
}

void ConsoleOut::Flush() {
  if (failed_ || used_ == 0) return;
  const HoldSection busy;
  if (!sink_.WriteBytes(buffer_, used_)) {
    failed_ = true;
    Failed();
  }
  used_ = 0;
}

void ConsoleOut::Record(std::string_view bytes) {
  const std::size_t room = sizeof lineSoFar_ - lineSoFarLength_;
  const std::size_t n = bytes.size() < room ? bytes.size() : room;
  std::memcpy(lineSoFar_ + lineSoFarLength_, bytes.data(), n);
  lineSoFarLength_ += n;
}

// Bytes as shown: raw on a stream, code page 437 as UTF-8 on a terminal.
void ConsoleOut::Emit(std::string_view bytes) {
  if (!IsTerminal()) {
    Append(bytes.data(), bytes.size());
    return;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 128) continue;
    Append(bytes.data() + start, i - start);
    char utf8[4];
    Append(utf8, EncodeUtf8(kCodePage437[c - 128], utf8));
    start = i + 1;
  }
  Append(bytes.data() + start, bytes.size() - start);
}

void ConsoleOut::Advance(std::size_t count) {
  column_ += static_cast<int>(count);
  // On the screen a byte past the last column goes to the next row; a stream
  // counts everything since its last line end.
  if (IsTerminal()) column_ %= kWidth;
}

ConsoleColors DetectConsoleColors() {
  const char* noColor = std::getenv("NO_COLOR");
  return noColor != nullptr && *noColor != '\0' ? ConsoleColors::Off : ConsoleColors::On;
}

void ConsoleOut::SetColor(int foreground, int background) {
  if (!colored_) return;
  (void)background;  // the program only ever uses background 0
  for (int i = 0; i < static_cast<int>(std::size(kForegrounds)); ++i) {
    if (kForegrounds[i].palette == foreground) {
      // Set first: a stop that waits for this Append already sends it again.
      color_ = i;
      Append(kForegrounds[i].sgr, std::strlen(kForegrounds[i].sgr));
      return;
    }
  }
}

void ConsoleOut::ClearScreen() {
  if (style_ == ConsoleStyle::Terminal) {
    static constexpr char kClear[] = "\x1b[40m\x1b[2J\x1b[H";
    static constexpr std::size_t kBackground = 5;  // ESC[40m, the part that is a colour
    if (colored_) {
      Append(kClear, sizeof kClear - 1);
    } else {
      Append(kClear + kBackground, sizeof kClear - 1 - kBackground);
    }
  }
  column_ = 0;
  lineSoFarLength_ = 0;
}

void ConsoleOut::WriteText(std::string_view text) {
  if (text.empty()) return;
  if (column_ > 0 && static_cast<int>(text.size()) > kWidth - column_) WriteLineEnd();
  Record(text);
  Emit(text);
  Advance(text.size());
}

void ConsoleOut::WriteNumber(double value, NumberKind kind) {
  NumberText number = FormatNumber(value, kind);
  number.bytes[number.length++] = ' ';
  WriteText(number.View());
}

void ConsoleOut::WriteLineEnd() {
  Append("\r\n", 2);
  column_ = 0;
  lineSoFarLength_ = 0;
  // On a terminal every line is shown as soon as it is complete.
  if (IsTerminal()) Flush();
}

void ConsoleOut::WriteRaw(std::string_view bytes) {
  Record(bytes);
  Emit(bytes);
  Advance(bytes.size());
}

void ConsoleOut::WriteControl(std::string_view bytes, int columnsBack) {
  Append(bytes.data(), bytes.size());
  column_ -= columnsBack;
  if (IsTerminal()) {
    column_ = (column_ % kWidth + kWidth) % kWidth;
  } else if (column_ < 0) {
    column_ = 0;
  }
}

void ConsoleOut::Finish() {
  if (colored_) Append("\x1b[0m", 4);
  Flush();
}

void ConsoleOut::FinishOnSignal(bool lineEnd) {
  if (failed_) return;
  if (used_ > 0) sink_.WriteBytes(buffer_, used_);
  used_ = 0;
  if (lineEnd && IsTerminal()) sink_.WriteBytes("\r\n", 2);
  if (colored_) sink_.WriteBytes("\x1b[0m", 4);
}

void ConsoleOut::ResumeOnSignal() {
  const int color = color_;
  if (failed_ || color < 0) return;
  sink_.WriteBytes(kForegrounds[color].sgr, std::strlen(kForegrounds[color].sgr));
}

}  // namespace velta
