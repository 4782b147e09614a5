#pragma once
#include <compare>
#include <cstdint>
#include <type_traits>

// A 128-bit unsigned integer of two 64-bit halves, for compilers without a
// native one (32-bit targets, where GCC has none): the same arithmetic,
// modulo 2^128, with the operators of a built-in unsigned type. Products come
// from 32-bit pieces, whose 64-bit products every machine forms exactly;
// quotients from shifts and subtractions. Wide128.h chooses it where the
// compiler has no 128-bit integer; it is compiled and tested on every machine.
namespace velta {

class PortableWide {
 public:
  constexpr PortableWide() = default;
  // Implicit, as a built-in integer widens: a negative one modulo 2^128.
  template <typename T>
  requires std::is_integral_v<T>
  constexpr PortableWide(T v)  // NOLINT(google-explicit-constructor)
      : high_(v < 0 ? ~0ULL : 0), low_(static_cast<std::uint64_t>(v)) {}

  static constexpr PortableWide FromHalves(std::uint64_t high, std::uint64_t low) {
    PortableWide x;
    x.high_ = high;
    x.low_ = low;
    return x;
  }
  constexpr std::uint64_t High() const { return high_; }
  constexpr std::uint64_t Low() const { return low_; }

  // The low bits, as a conversion of a built-in integer keeps them; a bool
  // says whether the value is non-zero.
  template <typename T>
  requires std::is_integral_v<T>
  explicit constexpr operator T() const {
    if constexpr (std::is_same_v<T, bool>) {
      return (high_ | low_) != 0;
    } else {
      return static_cast<T>(low_);
    }
  }
  // Exact up to 53 significant bits; longer values are rounded twice.
  explicit constexpr operator double() const {
    return static_cast<double>(high_) * 0x1p64 + static_cast<double>(low_);
  }

  // The full product of two 64-bit numbers, from four 32-bit pieces.
  static constexpr PortableWide Product(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t aLow = a & 0xFFFFFFFFu;
    const std::uint64_t aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xFFFFFFFFu;
    const std::uint64_t bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow;
    const std::uint64_t lowHigh = aLow * bHigh;
    const std::uint64_t highLow = aHigh * bLow;
    const std::uint64_t highHigh = aHigh * bHigh;
    // The middle column: three terms below 2^32 each, so no carry is lost.
    const std::uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
    return FromHalves(highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
                      (middle << 32) | (lowLow & 0xFFFFFFFFu));
  }

  // x / d with x - quotient * d in `remainder`, d != 0; bit by bit, from the
  // highest bit of x down.
  static constexpr PortableWide DivideBy64(PortableWide x, std::uint64_t d, std::uint64_t& remainder) {
    PortableWide quotient;
    std::uint64_t rest = 0;
    for (int i = 127 - x.LeadingZeros(); i >= 0; --i) {
      const bool carry = (rest >> 63) != 0;  // rest * 2 passes 64 bits: above d for sure
      rest = (rest << 1) | x.Bit(i);
      if (carry || rest >= d) {
        rest -= d;
        quotient.SetBit(i);
      }
    }
    remainder = rest;
    return quotient;
  }

  // 128 for zero.
  constexpr int LeadingZeros() const {
    if (high_ != 0) return __builtin_clzll(high_);
    return low_ != 0 ? 64 + __builtin_clzll(low_) : 128;
  }

  friend constexpr bool operator==(const PortableWide&, const PortableWide&) = default;
  friend constexpr std::strong_ordering operator<=>(const PortableWide&, const PortableWide&) = default;

  friend constexpr PortableWide operator+(PortableWide a, PortableWide b) {
    const std::uint64_t low = a.low_ + b.low_;
    return FromHalves(a.high_ + b.high_ + (low < a.low_ ? 1 : 0), low);
  }
  friend constexpr PortableWide operator-(PortableWide a, PortableWide b) {
    return FromHalves(a.high_ - b.high_ - (a.low_ < b.low_ ? 1 : 0), a.low_ - b.low_);
  }
  friend constexpr PortableWide operator*(PortableWide a, PortableWide b) {
    // The cross terms only reach the high half, where their own products
    // modulo 2^64 are all that counts.
    PortableWide p = Product(a.low_, b.low_);
    p.high_ += a.low_ * b.high_ + a.high_ * b.low_;
    return p;
  }
  friend constexpr PortableWide operator/(PortableWide a, PortableWide b) {
    PortableWide remainder;
    return Divide(a, b, remainder);
  }
  friend constexpr PortableWide operator%(PortableWide a, PortableWide b) {
    PortableWide remainder;
    Divide(a, b, remainder);
    return remainder;
  }
  friend constexpr PortableWide operator&(PortableWide a, PortableWide b) {
    return FromHalves(a.high_ & b.high_, a.low_ & b.low_);
  }
  friend constexpr PortableWide operator|(PortableWide a, PortableWide b) {
    return FromHalves(a.high_ | b.high_, a.low_ | b.low_);
  }
  friend constexpr PortableWide operator^(PortableWide a, PortableWide b) {
    return FromHalves(a.high_ ^ b.high_, a.low_ ^ b.low_);
  }
  friend constexpr PortableWide operator~(PortableWide a) { return FromHalves(~a.high_, ~a.low_); }
  friend constexpr PortableWide operator-(PortableWide a) { return PortableWide{} - a; }

  // Shifts by 0 to 127 bits, as with a built-in type.
  friend constexpr PortableWide operator<<(PortableWide a, int s) {
    if (s == 0) return a;
    if (s >= 64) return FromHalves(a.low_ << (s - 64), 0);
    return FromHalves((a.high_ << s) | (a.low_ >> (64 - s)), a.low_ << s);
  }
  friend constexpr PortableWide operator>>(PortableWide a, int s) {
    if (s == 0) return a;
    if (s >= 64) return FromHalves(0, a.high_ >> (s - 64));
    return FromHalves(a.high_ >> s, (a.low_ >> s) | (a.high_ << (64 - s)));
  }

  constexpr PortableWide& operator+=(PortableWide b) { return *this = *this + b; }
  constexpr PortableWide& operator-=(PortableWide b) { return *this = *this - b; }
  constexpr PortableWide& operator*=(PortableWide b) { return *this = *this * b; }
  constexpr PortableWide& operator/=(PortableWide b) { return *this = *this / b; }
  constexpr PortableWide& operator%=(PortableWide b) { return *this = *this % b; }
  constexpr PortableWide& operator&=(PortableWide b) { return *this = *this & b; }
  constexpr PortableWide& operator|=(PortableWide b) { return *this = *this | b; }
  constexpr PortableWide& operator^=(PortableWide b) { return *this = *this ^ b; }
  constexpr PortableWide& operator<<=(int s) { return *this = *this << s; }
  constexpr PortableWide& operator>>=(int s) { return *this = *this >> s; }
  constexpr PortableWide& operator++() { return *this += 1; }
  constexpr PortableWide& operator--() { return *this -= 1; }
  constexpr PortableWide operator++(int) {
    const PortableWide before = *this;
    *this += 1;
    return before;
  }
  constexpr PortableWide operator--(int) {
    const PortableWide before = *this;
    *this -= 1;
    return before;
  }

 private:
  constexpr std::uint64_t Bit(int i) const { return ((i >= 64 ? high_ >> (i - 64) : low_ >> i) & 1); }
  constexpr void SetBit(int i) {
    if (i >= 64) {
      high_ |= 1ULL << (i - 64);
    } else {
      low_ |= 1ULL << i;
    }
  }

  // a / b and a % b for any b != 0 (the tests' general quotients).
  static constexpr PortableWide Divide(PortableWide a, PortableWide b, PortableWide& remainder) {
    PortableWide quotient;
    PortableWide rest;
    for (int i = 127 - a.LeadingZeros(); i >= 0; --i) {
      const bool carry = (rest.high_ >> 63) != 0;
      rest = (rest << 1) | PortableWide(a.Bit(i));
      if (carry || rest >= b) {
        rest -= b;
        quotient.SetBit(i);
      }
    }
    remainder = rest;
    return quotient;
  }

  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
};

}  // namespace velta
