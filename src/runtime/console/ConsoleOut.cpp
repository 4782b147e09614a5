#include "runtime/console/ConsoleOut.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "runtime/process/EndSignals.h"
#include "runtime/process/ProgramEnd.h"
#include "runtime/console/StandardStreams.h"
#include "runtime/process/StopSignals.h"
#include "runtime/console/Utf8.h"

namespace velta {

namespace {

struct KindRules {
  int digits;
  char exponentLetter;
};

KindRules RulesOf(NumberKind kind) {
  return kind == NumberKind::Single ? KindRules{7, 'E'} : KindRules{15, 'D'};
}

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

}  // namespace

NumberText FormatNumber(double value, NumberKind kind) {
  NumberText out;
  auto put = [&out](char c) { out.bytes[out.length++] = c; };
  // A Single is widened from its own format first: the sign is that of the single.
  if (kind == NumberKind::Single) value = static_cast<double>(static_cast<float>(value));
  put(value < 0 ? '-' : ' ');
  if (kind == NumberKind::Integer16) {
    char digits[8];
    const int n = std::snprintf(digits, sizeof digits, "%d", std::abs(static_cast<int>(value)));
    for (int i = 0; i < n; ++i) put(digits[i]);
    return out;
  }
  const KindRules rules = RulesOf(kind);
  const double magnitude = std::fabs(value);

  char digits[20] = "0";
  int n = 1;
  int exponent = 0;  // power of ten of the first digit
  if (magnitude != 0) {
    // The 16-digit expansion, then rounding to P digits with carry. A whole
    // number below 2^53 expands to its own digits.
    if (magnitude < 0x1p53 && std::floor(magnitude) == magnitude) {
      char reversed[20];
      int count = 0;
      for (auto whole = static_cast<std::uint64_t>(magnitude); whole != 0; whole /= 10) {
        reversed[count++] = static_cast<char>('0' + whole % 10);
      }
      for (int i = 0; i < 16; ++i) digits[i] = i < count ? reversed[count - 1 - i] : '0';
      exponent = count - 1;
    } else {
      char expansion[32];
      std::snprintf(expansion, sizeof expansion, "%.15e", magnitude);
      digits[0] = expansion[0];
      std::memcpy(digits + 1, expansion + 2, 15);
      exponent = std::atoi(expansion + 18);
    }
    n = rules.digits;
    if (digits[n] >= '5') {
      int i = n - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i < 0) {
        digits[0] = '1';
        for (int k = 1; k < n; ++k) digits[k] = '0';
        ++exponent;
      } else {
        ++digits[i];
      }
    }
    while (n > 1 && digits[n - 1] == '0') --n;
  }
  const int e = exponent - (n - 1);  // power of ten of the last digit
  const int p = rules.digits;
  if (std::abs(e) <= p && e + n <= p) {
    if (e + n > 0) {
      const int whole = e + n;
      for (int i = 0; i < whole; ++i) put(i < n ? digits[i] : '0');
      if (e < 0) {
        put('.');
        for (int i = whole; i < n; ++i) put(digits[i]);
      }
    } else {
      put('.');
      for (int i = 0; i < -(e + n); ++i) put('0');
      for (int i = 0; i < n; ++i) put(digits[i]);
    }
    return out;
  }
  put(digits[0]);
  if (n > 1) {
    put('.');
    for (int i = 1; i < n; ++i) put(digits[i]);
  }
  put(rules.exponentLetter);
  const int x = e + n - 1;
  put(x < 0 ? '-' : '+');
  char exponentDigits[8];
  const int m = std::snprintf(exponentDigits, sizeof exponentDigits, "%02d", std::abs(x));
  for (int i = 0; i < m; ++i) put(exponentDigits[i]);
  return out;
}

bool FdSink::WriteBytes(const char* data, std::size_t size) {
  return WriteStandardStream(fd_, data, size);
}

ConsoleOut::BusySection::BusySection(ConsoleOut& console) : console_(console) {
  EnterConsoleBusy();
  console_.busy_ = console_.busy_ + 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

ConsoleOut::BusySection::~BusySection() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  console_.busy_ = console_.busy_ - 1;
  LeaveConsoleBusy();
  if (console_.busy_ == 0) {
    ActOnPendingEndSignal();
    ActOnPendingStop();
  }
}

ConsoleOut::~ConsoleOut() {
  const BusySection busy(*this);
  if (!failed_ && used_ > 0) sink_.WriteBytes(buffer_, used_);
  used_ = 0;
}

void ConsoleOut::Append(const char* data, std::size_t size) {
  if (failed_) return;
  const BusySection busy(*this);
  if (used_ + size > sizeof buffer_) {
    Flush();
    if (failed_) return;
  }
  if (size > sizeof buffer_) {
    if (!sink_.WriteBytes(data, size)) {
      failed_ = true;
      ConsoleDeviceFault();
    }
    return;
  }
  std::memcpy(buffer_ + used_, data, size);
  used_ += size;
}

void ConsoleOut::Flush() {
  if (failed_ || used_ == 0) return;
  const BusySection busy(*this);
  if (!sink_.WriteBytes(buffer_, used_)) {
    failed_ = true;
    ConsoleDeviceFault();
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

void ConsoleOut::FinishOnSignal() {
  if (failed_) return;
  if (used_ > 0) sink_.WriteBytes(buffer_, used_);
  used_ = 0;
  if (colored_) sink_.WriteBytes("\x1b[0m", 4);
}

void ConsoleOut::ResumeOnSignal() {
  const int color = color_;
  if (failed_ || color < 0) return;
  sink_.WriteBytes(kForegrounds[color].sgr, std::strlen(kForegrounds[color].sgr));
}

}  // namespace velta
