#include "runtime/numeric/Numeric.h"

#include <bit>
#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "runtime/numeric/Extended.h"

namespace velta {

FaultCode ToInteger16(double v, std::int16_t& out) {
  const double r = std::nearbyint(v);  // the default rounding: half to even
  if (r < -32768.0 || r > 32767.0) return fault::kOverflow;
  out = static_cast<std::int16_t>(r);
  return fault::kNone;
}

FaultCode ToInteger32ByRounding(double v, std::int32_t& out) {
  const double r = std::nearbyint(v);
  if (r < -2147483648.0 || r > 2147483647.0) return fault::kOverflow;
  out = static_cast<std::int32_t>(r);
  return fault::kNone;
}

FaultCode SquareRootInExtended(double v, double& out) {
  if (v < 0) return fault::kIllegalFunctionCall;
  const double s = std::sqrt(v);
  if (!IsOdd(s)) {
    out = s;
    return fault::kNone;
  }
  return StoreDouble(RoundedSquareRoot(v), out);
}

namespace {

constexpr std::uint64_t kExponentField = 0x7FFULL << 52;

// Of a normal double.
std::uint64_t SignificandOf(std::uint64_t bits) { return (bits & kDoubleFraction) | kDoubleLeadingBit; }

// The exact result x lies between the odd double s and a neighbour, within
// half an ulp of s; the extended step lands on the midpoint m between them when
// x lies within half an extended ulp of m, which is 2^-12 of s's ulp (a tie
// there goes to m, whose last extended bit is 0). m then goes to the even
// neighbour. `awayFromZero` says on which side of s the neighbour lies.
FaultCode TakeNeighbour(std::uint64_t bits, bool awayFromZero, double& out) {
  const std::uint64_t neighbour = awayFromZero ? bits + 1 : bits - 1;
  if ((neighbour & kExponentField) == kExponentField) return fault::kOverflow;
  out = std::bit_cast<double>(neighbour);
  return fault::kNone;
}

FaultCode TakeAsItStands(double s, double& out) {
  out = s;
  return fault::kNone;
}

}  // namespace

// a + b = s + e exactly (the error-free sum), with |e| below half an ulp of s.
FaultCode SettleOddSum(double a, double b, double s, double& out) {
  const double bPart = s - a;
  const double e = (a - (s - bPart)) + (b - bPart);
  if (e == 0) return TakeAsItStands(s, out);
  const std::uint64_t sBits = std::bit_cast<std::uint64_t>(s);
  const std::uint64_t eBits = std::bit_cast<std::uint64_t>(e);
  const std::uint64_t sExponent = sBits & kExponentField;
  // Below 2^-968 half an ulp of s would be a denormal; an error that is no
  // finite double leaves it to the integer route too. Both are rare.
  if (sExponent < (55ULL << 52) || (eBits & kExponentField) == kExponentField) {
    return StoreDouble(RoundedSum(a, b), out);
  }
  // |e| >= (1 - 2^-11) half-ulps of s: that bound is the double whose pattern
  // lies 2^42 below the half-ulp's, a power of two 2^53 below s's binade.
  const std::uint64_t bound = sExponent - (53ULL << 52) - (1ULL << 42);
  if ((eBits & ~kDoubleSign) < bound) return TakeAsItStands(s, out);
  return TakeNeighbour(sBits, ((sBits ^ eBits) & kDoubleSign) == 0, out);
}

// The 106-bit product of the significands, in units of s's ulp, has its
// fraction in its low 52 or 53 bits.
FaultCode SettleOddProduct(double a, double b, double s, double& out) {
  const std::uint64_t aBits = std::bit_cast<std::uint64_t>(a);
  const std::uint64_t bBits = std::bit_cast<std::uint64_t>(b);
  const std::uint64_t sBits = std::bit_cast<std::uint64_t>(s);
  if (BiasedExponentOf(aBits) == 0 || BiasedExponentOf(bBits) == 0 || BiasedExponentOf(sBits) == 0) {
    return StoreDouble(RoundedProduct(a, b), out);  // a denormal operand or result
  }
  const Wide product = MultiplyFull(SignificandOf(aBits), SignificandOf(bBits));
  const int fractionBits = (HighHalf(product) >> 41) != 0 ? 53 : 52;  // from 2^105 up: 53
  const std::uint64_t fraction = LowHalf(product) & ((1ULL << fractionBits) - 1);
  const std::uint64_t half = 1ULL << (fractionBits - 1);
  const std::uint64_t distance = fraction > half ? fraction - half : half - fraction;
  if (distance > (1ULL << (fractionBits - 12))) return TakeAsItStands(s, out);
  // s was rounded up from above the midpoint, or down from below it.
  return TakeNeighbour(sBits, fraction < half, out);
}

// q = s's significand, with a / b = (ma / mb) * 2^k: the remainder
// ma * 2^sh - q * mb, divided by mb, is the distance of the exact quotient from
// s in ulps of s. It is below mb / 2 in magnitude, so it is exact in 64 bits
// however much of the products above them is dropped.
FaultCode SettleOddQuotient(double a, double b, double s, double& out) {
  const std::uint64_t aBits = std::bit_cast<std::uint64_t>(a);
  const std::uint64_t bBits = std::bit_cast<std::uint64_t>(b);
  const std::uint64_t sBits = std::bit_cast<std::uint64_t>(s);
  if (BiasedExponentOf(aBits) == 0 || BiasedExponentOf(bBits) == 0 || BiasedExponentOf(sBits) == 0) {
    return StoreDouble(RoundedQuotient(a, b), out);  // a denormal operand or result
  }
  const std::uint64_t ma = SignificandOf(aBits);
  const std::uint64_t mb = SignificandOf(bBits);
  // An odd s is no power of two, so its binade follows from ma < mb alone.
  const int shift = ma < mb ? 53 : 52;
  const auto remainder = static_cast<std::int64_t>((ma << shift) - SignificandOf(sBits) * mb);
  if (remainder == 0) return TakeAsItStands(s, out);
  const std::uint64_t magnitude =
      remainder < 0 ? static_cast<std::uint64_t>(-remainder) : static_cast<std::uint64_t>(remainder);
  // |remainder| / mb >= 1/2 - 2^-12
  if ((magnitude << 12) < ((1ULL << 11) - 1) * mb) return TakeAsItStands(s, out);
  return TakeNeighbour(sBits, remainder > 0, out);
}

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
