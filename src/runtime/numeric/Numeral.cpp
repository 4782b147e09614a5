// Numerals: decimal ones with blanks inside and an E or D exponent, and &H and
// &O ones, each rounded once to double.
#include "runtime/numeric/Numeral.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace velta {

namespace {

constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLeadingBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; }
constexpr bool IsInnerBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
int HexDigitValue(unsigned char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// More significant decimal digits than any double's exact midpoint needs; past
// them only whether something non-zero was dropped matters.
constexpr int kKeptDigits = 780;

FaultCode ConvertText(const char* clean, double& value) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(clean, &end);
  if (!std::isfinite(v) || (errno == ERANGE && std::fabs(v) > 1.0)) return fault::kOverflow;
  value = v;
  return fault::kNone;
}

// &H and &O numerals: unsigned whole numbers, rounded to double by way of a
// hexadecimal text.
FaultCode ReadRadixNumeral(const char* text, std::size_t length, std::size_t pos, int bitsPerDigit,
                           double& value, std::size_t& consumed) {
  // 1024 bits already exceed the double range.
  constexpr int kMaxBits = 1100;
  unsigned char bits[kMaxBits];
  int bitCount = 0;
  bool tooLarge = false;
  const int radix = 1 << bitsPerDigit;
  while (pos < length) {
    const int d = HexDigitValue(static_cast<unsigned char>(text[pos]));
    if (d < 0 || d >= radix) break;
    ++pos;
    for (int i = bitsPerDigit - 1; i >= 0; --i) {
      const unsigned char bit = (d >> i) & 1;
      if (bitCount == 0 && bit == 0) continue;  // leading zeros
      if (bitCount == kMaxBits) {
        tooLarge = true;
        continue;
      }
      bits[bitCount++] = bit;
    }
  }
  consumed = pos;
  if (tooLarge || bitCount > 1024) return fault::kOverflow;
  if (bitCount == 0) {
    value = 0.0;
    return fault::kNone;
  }
  // Left-pad to whole hex digits.
  char clean[2 + kMaxBits / 4 + 8];
  int n = 0;
  clean[n++] = '0';
  clean[n++] = 'x';
  const int pad = (4 - bitCount % 4) % 4;
  int nibble = 0;
  int nibbleBits = pad;
  for (int i = 0; i < bitCount; ++i) {
    nibble = (nibble << 1) | bits[i];
    if (++nibbleBits == 4) {
      clean[n++] = "0123456789abcdef"[nibble];
      nibble = 0;
      nibbleBits = 0;
    }
  }
  clean[n] = '\0';
  return ConvertText(clean, value);
}

}  // namespace

FaultCode ReadNumeral(const char* text, std::size_t length, double& value, std::size_t* consumed) {
  std::size_t pos = 0;
  std::size_t end = 0;
  // The common token: digits only, below 2^53, read exactly.
  {
    std::uint64_t whole = 0;
    while (pos < length && IsDigit(static_cast<unsigned char>(text[pos])) && whole < (1ULL << 49)) {
      whole = whole * 10 + static_cast<unsigned char>(text[pos]) - '0';
      ++pos;
    }
    if (pos > 0 && (pos == length ||
                    !(IsDigit(static_cast<unsigned char>(text[pos])) ||
                      IsInnerBlank(static_cast<unsigned char>(text[pos])) || text[pos] == '.' ||
                      text[pos] == 'E' || text[pos] == 'e' || text[pos] == 'D' || text[pos] == 'd'))) {
      value = static_cast<double>(whole);
      if (consumed) *consumed = pos;
      return fault::kNone;
    }
    pos = 0;
  }

  while (pos < length && IsLeadingBlank(static_cast<unsigned char>(text[pos]))) ++pos;

  if (pos < length && text[pos] == '&') {
    ++pos;
    int bitsPerDigit = 3;
    if (pos < length && (text[pos] == 'H' || text[pos] == 'h')) {
      bitsPerDigit = 4;
      ++pos;
    } else if (pos < length && (text[pos] == 'O' || text[pos] == 'o')) {
      ++pos;
    }
    std::size_t used = pos;
    const FaultCode code = ReadRadixNumeral(text, length, pos, bitsPerDigit, value, used);
    if (consumed) *consumed = used;
    return code;
  }

  // Decimal numeral, blanks inside ignored: collected as 0.<digits> x 10^exponent.
  char clean[kKeptDigits + 48];
  int n = 0;
  bool negative = false;
  if (pos < length && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
    end = pos;
  }
  clean[n++] = negative ? '-' : '+';
  clean[n++] = '0';
  clean[n++] = '.';
  int kept = 0;
  bool sticky = false;
  bool seenPoint = false;
  bool anySignificant = false;
  long decimalExponent = 0;
  while (pos < length) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    // Only once the numeral has begun (a sign, point or digit read) is a CR a blank.
    if (IsInnerBlank(c) && end != 0) {
      ++pos;
      continue;
    }
    if (c == '.' && !seenPoint) {
      seenPoint = true;
      end = ++pos;
      continue;
    }
    if (!IsDigit(c)) break;
    end = ++pos;
    if (c == '0' && !anySignificant) {
      if (seenPoint) --decimalExponent;
      continue;
    }
    anySignificant = true;
    if (!seenPoint) ++decimalExponent;
    if (kept < kKeptDigits) {
      clean[n++] = static_cast<char>(c);
      ++kept;
    } else if (c != '0') {
      sticky = true;
    }
  }
  // Exponent: E or D, then, past any blanks, a sign or a digit; otherwise the
  // letter is no part of the numeral.
  long exponent = 0;
  const bool exponentLetter =
      pos < length && (text[pos] == 'E' || text[pos] == 'e' || text[pos] == 'D' || text[pos] == 'd');
  std::size_t exponentStart = pos + 1;
  while (exponentLetter && exponentStart < length &&
         IsInnerBlank(static_cast<unsigned char>(text[exponentStart]))) {
    ++exponentStart;
  }
  if (exponentLetter && exponentStart < length &&
      (text[exponentStart] == '+' || text[exponentStart] == '-' ||
       IsDigit(static_cast<unsigned char>(text[exponentStart])))) {
    pos = exponentStart;
    bool exponentNegative = false;
    if (text[pos] == '+' || text[pos] == '-') {
      exponentNegative = text[pos] == '-';
      ++pos;
    }
    end = pos;
    while (pos < length) {
      const unsigned char c = static_cast<unsigned char>(text[pos]);
      if (IsInnerBlank(c)) {
        ++pos;
        continue;
      }
      if (!IsDigit(c)) break;
      end = ++pos;
      if (exponent < 1000000) exponent = exponent * 10 + (c - '0');
    }
    if (exponentNegative) exponent = -exponent;
  }
  if (consumed) *consumed = end;
  if (!anySignificant) {
    value = 0.0;
    return fault::kNone;
  }
  if (sticky) clean[n++] = '1';
  std::snprintf(clean + n, sizeof clean - static_cast<std::size_t>(n), "e%ld",
                decimalExponent + exponent);
  return ConvertText(clean, value);
}

}  // namespace velta
