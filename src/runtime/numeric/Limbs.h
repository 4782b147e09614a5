#pragma once
#include <cstdint>

#include "runtime/numeric/Wide128.h"

// Unsigned integers of N 64-bit limbs, lowest limb first: the fixed-point
// arithmetic of the power's general method, and the exact whole numbers
// between decimal numerals and doubles. A fixed-point value is such an
// integer times a power of two that the code keeps alongside.
namespace velta {

template <int N>
struct Limbs {
  std::uint64_t w[N] = {};
};

template <int N>
int BitLength(const Limbs<N>& a) {
  for (int i = N - 1; i >= 0; --i) {
    if (a.w[i] != 0) return 64 * i + 64 - LeadingZeros64(a.w[i]);
  }
  return 0;
}

// floor(a / 2^s) in NOut limbs (higher bits are dropped), s >= 0.
template <int NOut, int NIn>
Limbs<NOut> ShiftRightTo(const Limbs<NIn>& a, int s) {
  Limbs<NOut> r;
  const int limb = s / 64;
  const int bit = s % 64;
  for (int i = 0; i < NOut; ++i) {
    const int j = i + limb;
    const std::uint64_t low = j < NIn ? a.w[j] : 0;
    const std::uint64_t high = j + 1 < NIn ? a.w[j + 1] : 0;
    r.w[i] = bit == 0 ? low : (low >> bit) | (high << (64 - bit));
  }
  return r;
}

// a * 2^s in NOut limbs (higher bits are dropped), s >= 0.
template <int NOut, int NIn>
Limbs<NOut> ShiftLeftTo(const Limbs<NIn>& a, int s) {
  Limbs<NOut> r;
  const int limb = s / 64;
  const int bit = s % 64;
  for (int i = 0; i < NOut; ++i) {
    const int j = i - limb;
    const std::uint64_t current = j >= 0 && j < NIn ? a.w[j] : 0;
    const std::uint64_t below = j >= 1 && j - 1 < NIn ? a.w[j - 1] : 0;
    r.w[i] = bit == 0 ? current : (current << bit) | (below >> (64 - bit));
  }
  return r;
}

template <int N, int M>
Limbs<N + M> MultiplyLimbs(const Limbs<N>& a, const Limbs<M>& b) {
  Limbs<N + M> r;
  for (int i = 0; i < N; ++i) {
    std::uint64_t carry = 0;
    for (int j = 0; j < M; ++j) {
      const Wide t = MultiplyFull(a.w[i], b.w[j]) + r.w[i + j] + carry;
      r.w[i + j] = LowHalf(t);
      carry = HighHalf(t);
    }
    r.w[i + M] = carry;
  }
  return r;
}

// floor(a * b / 2^s); the caller knows that it fits in N limbs.
template <int N>
Limbs<N> MultiplyShifted(const Limbs<N>& a, const Limbs<N>& b, int s) {
  return ShiftRightTo<N>(MultiplyLimbs(a, b), s);
}

template <int N>
Limbs<N> AddLimbs(const Limbs<N>& a, const Limbs<N>& b) {
  Limbs<N> r;
  std::uint64_t carry = 0;
  for (int i = 0; i < N; ++i) {
    const Wide t = static_cast<Wide>(a.w[i]) + b.w[i] + carry;
    r.w[i] = LowHalf(t);
    carry = HighHalf(t);
  }
  return r;
}

// a - b for a >= b.
template <int N>
Limbs<N> SubtractLimbs(const Limbs<N>& a, const Limbs<N>& b) {
  Limbs<N> r;
  std::uint64_t borrow = 0;
  for (int i = 0; i < N; ++i) {
    const std::uint64_t d = a.w[i] - b.w[i];
    const std::uint64_t nextBorrow = (a.w[i] < b.w[i] || d < borrow) ? 1 : 0;
    r.w[i] = d - borrow;
    borrow = nextBorrow;
  }
  return r;
}

template <int N>
int CompareLimbs(const Limbs<N>& a, const Limbs<N>& b) {
  for (int i = N - 1; i >= 0; --i) {
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  }
  return 0;
}

// 2^s in N limbs.
template <int N>
constexpr Limbs<N> PowerOfTwo(int s) {
  Limbs<N> r;
  r.w[s / 64] = 1ULL << (s % 64);
  return r;
}

template <int N>
constexpr Limbs<N> DivideBySmall(const Limbs<N>& a, std::uint64_t d) {
  Limbs<N> q;
  std::uint64_t rest = 0;
  for (int i = N - 1; i >= 0; --i) {
    q.w[i] = LowHalf(DivideWide(MakeWide(rest, a.w[i]), d, rest));
  }
  return q;
}

// a * factor + addend in place; returns what carries out of the top limb.
template <int N>
std::uint64_t MultiplyAddSmall(Limbs<N>& a, std::uint64_t factor, std::uint64_t addend) {
  std::uint64_t carry = addend;
  for (int i = 0; i < N; ++i) {
    const Wide t = MultiplyFull(a.w[i], factor) + carry;
    a.w[i] = LowHalf(t);
    carry = HighHalf(t);
  }
  return carry;
}

// floor(a / d) in place, d != 0; returns the remainder. The zero limbs at the
// top cost nothing.
template <int N>
std::uint64_t DivideSmallInPlace(Limbs<N>& a, std::uint64_t d) {
  std::uint64_t rest = 0;
  for (int i = N - 1; i >= 0; --i) {
    if (rest == 0 && a.w[i] < d) {
      rest = a.w[i];
      a.w[i] = 0;
      continue;
    }
    a.w[i] = LowHalf(DivideWide(MakeWide(rest, a.w[i]), d, rest));
  }
  return rest;
}

// Whether the lowest s bits of a are all zero, s >= 0.
template <int N>
bool LowBitsZero(const Limbs<N>& a, int s) {
  for (int i = 0; i < N && s > 0; ++i, s -= 64) {
    const std::uint64_t mask = s >= 64 ? ~0ULL : (1ULL << s) - 1;
    if ((a.w[i] & mask) != 0) return false;
  }
  return true;
}

// The leading 64 bits of a != 0, with bit 63 set: a lies within
// [significand * 2^shift, (significand + 1) * 2^shift), and `sticky` says
// whether anything non-zero lies below the 64 bits.
template <int N>
void LeadingBits(const Limbs<N>& a, std::uint64_t& significand, int& shift, bool& sticky) {
  shift = BitLength(a) - 64;
  if (shift <= 0) {
    significand = ShiftLeftTo<1>(a, -shift).w[0];
    sticky = false;
    return;
  }
  significand = ShiftRightTo<1>(a, shift).w[0];
  sticky = !LowBitsZero(a, shift);
}

}  // namespace velta
