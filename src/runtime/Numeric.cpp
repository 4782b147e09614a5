#include "runtime/Numeric.h"

#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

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
  return StoreDouble(std::sqrt(static_cast<long double>(v)), out);
}

namespace {

__extension__ typedef unsigned __int128 Wide;

// b^y for a whole exponent, computed exactly in integers: b = m * 2^e with m
// odd, so b^k = m^k * 2^(e*k). Up to 64 bits m^k is exact in extended; up to 128
// bits it is rounded once on conversion; b^-k is the reciprocal of an exact m^k,
// rounded once. Each is the correctly rounded extended result. Exponents of the
// result near the extended range's ends, where the thresholds of the
// exponential step decide, are left to it.
bool ExactWholePower(double b, double y, bool negate, long double& result) {
  const double k = std::fabs(y);
  if (k > 64 || !IsWhole(y)) return false;
  std::uint64_t bits;
  std::memcpy(&bits, &b, sizeof bits);
  const int biased = static_cast<int>(bits >> 52);
  std::uint64_t m = bits & ((1ULL << 52) - 1);
  int e = -1074;
  if (biased != 0) {
    m |= 1ULL << 52;
    e = biased - 1075;
  }
  const int zeros = __builtin_ctzll(m);
  m >>= zeros;
  e += zeros;
  const int n = static_cast<int>(k);
  // m^n by squaring; a product past 128 bits leaves the case to the general method.
  Wide p = 1;
  Wide square = m;
  for (int rest = n; rest != 0; rest >>= 1) {
    if ((rest & 1) != 0 && __builtin_mul_overflow(p, square, &p)) return false;
    if (rest > 1 && __builtin_mul_overflow(square, square, &square)) return false;
  }
  const auto high = static_cast<std::uint64_t>(p >> 64);
  if (high != 0 && y < 0) return false;  // its reciprocal would be rounded twice
  const int bitLength =
      high != 0 ? 128 - __builtin_clzll(high) : 64 - __builtin_clzll(static_cast<std::uint64_t>(p));
  const int exponent = e * n;
  const int topBit = bitLength - 1 + exponent;
  if (topBit > 16000 || topBit < -16000) return false;
  // The scale 2^exponent is built from the extended format's bits: an explicit
  // leading significand bit and a biased 15-bit exponent. The product is exact.
  const std::uint64_t leadingBit = 1ULL << 63;
  const auto biasedExponent = static_cast<std::uint16_t>(exponent + 16383);
  long double scale = 0;
  std::memcpy(&scale, &leadingBit, sizeof leadingBit);
  std::memcpy(reinterpret_cast<char*>(&scale) + sizeof leadingBit, &biasedExponent,
              sizeof biasedExponent);
  long double r = static_cast<long double>(p) * scale;
  if (y < 0) r = 1.0L / r;
  result = negate ? -r : r;
  return true;
}

// The exponential step for a base b > 0 or b = +0 (a base of -0 with its sign
// taken off); negate marks an odd exponent of a negative base.
template <bool kExactRoute>
FaultCode ExponentialStep(double b, double y, bool negate, long double& result) {
  if (kExactRoute && b != 0 && ExactWholePower(b, y, negate, result)) return fault::kNone;
  long double t;
  if (b == 0) {
    t = y > 0 ? -HUGE_VALL : HUGE_VALL;
  } else {
    t = static_cast<long double>(y) * std::log2(static_cast<long double>(b));
  }
  const long double magnitude = std::fabs(t);
  if (t == 0 || magnitude < LDBL_MIN) {
    result = negate ? -1.0L : 1.0L;
    return fault::kNone;
  }
  if (magnitude >= 16384) {
    if (t > 0) return fault::kOverflow;
    result = 0.0L;  // +0 even for an odd exponent of a negative base
    return fault::kNone;
  }
  const long double r = std::pow(static_cast<long double>(b), static_cast<long double>(y));
  if (!std::isfinite(r)) return fault::kOverflow;
  result = negate ? -r : r;
  return fault::kNone;
}

template <bool kExactRoute>
FaultCode PowerOf(double x, double y, long double& result) {
  if (std::signbit(x)) {
    // A negative base (or -0) only takes whole exponents below 2^64.
    if (y == 0) {
      result = 1.0L;
      return fault::kNone;
    }
    const double magnitude = std::fabs(y);
    if (magnitude < 1) return fault::kIllegalFunctionCall;
    if (magnitude >= 0x1p64) return fault::kIllegalFunctionCall;
    if (!IsWhole(y)) return fault::kIllegalFunctionCall;
    // From 2^53 up every double is even.
    const bool odd = magnitude < 0x1p53 && (static_cast<std::int64_t>(magnitude) & 1) != 0;
    return ExponentialStep<kExactRoute>(std::fabs(x), y, odd, result);
  }
  if (x == 0) {
    // Zero to a negative power is an illegal call here, not a division by zero.
    if (y < 0 || (y == 0 && std::signbit(y))) return fault::kIllegalFunctionCall;
    result = y == 0 ? 1.0L : 0.0L;
    return fault::kNone;
  }
  return ExponentialStep<kExactRoute>(x, y, false, result);
}

}  // namespace

FaultCode Power(double x, double y, long double& result) { return PowerOf<true>(x, y, result); }

FaultCode PowerByGeneralMethod(double x, double y, long double& result) {
  return PowerOf<false>(x, y, result);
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
