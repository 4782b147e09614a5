// Numerals: decimal ones with blanks inside and an E or D exponent, and &H and
// &O ones, each rounded once to double by the program's own conversions.
//
//   numeral  = blanks ( radix | decimal )
//   radix    = "&" [ "H" | "O" ] digits of that base
//   decimal  = [ sign ] significand [ exponent ]
//   significand = digits with at most one point, blanks between them ignored
//   exponent = ( "E" | "D" ) blanks ( sign | digit ) digits, blanks ignored
#include "runtime/numeric/Numeral.h"

#include <cstdint>

#include "runtime/numeric/DecimalToDouble.h"
#include "runtime/numeric/Extended.h"

namespace velta {

namespace {

constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLeadingBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; }
constexpr bool IsInnerBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool IsSign(unsigned char c) { return c == '+' || c == '-'; }
constexpr bool IsExponentLetter(unsigned char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }
int HexDigitValue(unsigned char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The text being read: the next byte, and the end of the numeral so far, which
// a blank moves only when more of the numeral follows it.
struct NumeralText {
  const char* text;
  std::size_t length;
  std::size_t pos = 0;
  std::size_t end = 0;

  // The byte at `at`, or 0 past the end, which continues no numeral.
  unsigned char At(std::size_t at) const {
    return at < length ? static_cast<unsigned char>(text[at]) : 0;
  }
  unsigned char Peek() const { return At(pos); }
  // A byte of the numeral.
  void Take() { end = ++pos; }
  // A blank inside it.
  void Skip() { ++pos; }
  // A sign, point or digit read: from here on a CR is a blank too.
  bool Begun() const { return end != 0; }
};

// The common token: digits only, below 2^53, read exactly. False, with nothing
// read, when a byte follows that could continue a longer numeral.
[[gnu::always_inline]] inline bool ReadPlainDigits(const char* text, std::size_t length, double& value,
                                                   std::size_t& used) {
  std::uint64_t whole = 0;
  std::size_t pos = 0;
  while (pos < length && IsDigit(static_cast<unsigned char>(text[pos])) && whole < (1ULL << 49)) {
    whole = whole * 10 + static_cast<unsigned char>(text[pos]) - '0';
    ++pos;
  }
  if (pos == 0) return false;
  if (pos < length) {
    const auto next = static_cast<unsigned char>(text[pos]);
    if (IsDigit(next) || IsInnerBlank(next) || next == '.' || IsExponentLetter(next)) return false;
  }
  value = static_cast<double>(whole);
  used = pos;
  return true;
}

void SkipLeadingBlanks(NumeralText& t) {
  while (IsLeadingBlank(t.Peek())) ++t.pos;
}

// "&H" hexadecimal, "&O" or a bare "&" octal: an unsigned whole number, its
// first 64 significant bits kept and any 1 after them noted, rounded once.
FaultCode ReadRadixNumeral(NumeralText& t, double& value) {
  t.Take();  // "&"
  int bitsPerDigit = 3;
  const unsigned char form = t.Peek();
  if (form == 'H' || form == 'h') {
    bitsPerDigit = 4;
    t.Take();
  } else if (form == 'O' || form == 'o') {
    t.Take();
  }
  // Past 1024 significant bits the number is beyond the double range; the
  // count stops there.
  constexpr int kPastRange = 1025;
  std::uint64_t leading = 0;
  int bits = 0;
  bool sticky = false;
  for (int d = HexDigitValue(t.Peek()); d >= 0 && d < (1 << bitsPerDigit); d = HexDigitValue(t.Peek())) {
    t.Take();
    for (int i = bitsPerDigit - 1; i >= 0; --i) {
      const unsigned bit = (static_cast<unsigned>(d) >> i) & 1U;
      if (bits == 0 && bit == 0) continue;  // a leading zero
      if (bits < 64) {
        leading = (leading << 1) | bit;
      } else {
        sticky = sticky || bit != 0;
      }
      if (bits < kPastRange) ++bits;
    }
  }
  if (bits == kPastRange) return fault::kOverflow;
  if (bits == 0) {
    value = 0.0;
    return fault::kNone;
  }
  // The number is leading * 2^(bits - 64), its top bit moved to bit 63 when it
  // has fewer than 64 bits.
  const std::uint64_t significand = bits < 64 ? leading << (64 - bits) : leading;
  return RoundToDouble(false, significand, bits - 64, sticky, value);
}

void ReadSign(NumeralText& t, DecimalNumeral& numeral) {
  if (!IsSign(t.Peek())) return;
  numeral.negative = t.Peek() == '-';
  t.Take();
}

// Digits with at most one point: the significant ones from the first that is
// not 0, and the power of ten at the point before the first of them, which
// each significant digit before the point raises and each 0 between the point
// and the first significant digit lowers.
void ReadSignificand(NumeralText& t, DecimalNumeral& numeral) {
  bool seenPoint = false;
  for (;;) {
    const unsigned char c = t.Peek();
    if (IsInnerBlank(c) && t.Begun()) {
      t.Skip();
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
      t.Take();
    } else if (!IsDigit(c)) {
      return;
    } else {
      t.Take();
      if (c == '0' && numeral.digitCount == 0) {
        if (seenPoint) --numeral.pointExponent;
        continue;
      }
      if (!seenPoint) ++numeral.pointExponent;
      if (numeral.digitCount < DecimalNumeral::kKeptDigits) {
        numeral.digits[numeral.digitCount++] = static_cast<char>(c);
      } else if (c != '0') {
        numeral.dropped = true;
      }
    }
  }
}

// E or D, then past any blanks a sign or a digit, then the exponent's digits;
// without a sign or digit after it the letter is no part of the numeral. A sign
// without digits is the exponent 0.
std::int64_t ReadExponent(NumeralText& t) {
  if (!IsExponentLetter(t.Peek())) return 0;
  std::size_t at = t.pos + 1;
  while (IsInnerBlank(t.At(at))) ++at;
  if (!IsSign(t.At(at)) && !IsDigit(t.At(at))) return 0;
  t.pos = at;
  bool negative = false;
  if (IsSign(t.Peek())) {
    negative = t.Peek() == '-';
    t.Take();
  }
  // An exponent beyond what the longest text could balance decides like any
  // larger one; it stops growing there.
  constexpr std::int64_t kLargest = 1000000000000000LL;
  std::int64_t magnitude = 0;
  for (;;) {
    const unsigned char c = t.Peek();
    if (IsInnerBlank(c)) {
      t.Skip();
    } else if (IsDigit(c)) {
      t.Take();
      if (magnitude < kLargest) magnitude = magnitude * 10 + (c - '0');
    } else {
      return negative ? -magnitude : magnitude;
    }
  }
}

}  // namespace

FaultCode ReadNumeral(const char* text, std::size_t length, double& value, std::size_t* consumed) {
  std::size_t used = 0;
  if (ReadPlainDigits(text, length, value, used)) {
    if (consumed) *consumed = used;
    return fault::kNone;
  }
  NumeralText t{text, length};
  SkipLeadingBlanks(t);
  if (t.Peek() == '&') {
    const FaultCode code = ReadRadixNumeral(t, value);
    if (consumed) *consumed = t.end;
    return code;
  }
  DecimalNumeral numeral;
  ReadSign(t, numeral);
  ReadSignificand(t, numeral);
  numeral.pointExponent += ReadExponent(t);
  if (consumed) *consumed = t.end;
  return DecimalToDouble(numeral, value);
}

}  // namespace velta
