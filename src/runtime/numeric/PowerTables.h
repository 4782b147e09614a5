#pragma once
#include <cstdint>

#include "runtime/numeric/Limbs.h"

// The tables of the power's general method at W = 64N bits: ln 2, 2 / ln 2 and
// the coefficients of its two series, all formed at compile time from the
// constants below.
namespace velta {

// Constants, to 512 bits, rounded down: ln 2 * 2^512 and (2 / ln 2) * 2^510.
constexpr std::uint64_t kLn2[8] = {0x27573b291169b825, 0xed2eae35c1382144, 0x559552fb4afa1b10,
                                   0xe7b876206debac98, 0x8a0d175b8baafa2b, 0x40f343267298b62d,
                                   0xc9e3b39803f2f6af, 0xb17217f7d1cf79ab};
constexpr std::uint64_t kTwoOverLn2[8] = {0xc4bfaf0353df39b3, 0xea90b9e60c4a909f, 0x24d92f75c16be0b3,
                                          0xde1c43f755176cd6, 0x8b25166cd1a13247, 0xeb577aa8dd695a58,
                                          0xbe87fed0691d3e88, 0xb8aa3b295c17f0bb};

// Terms of atanh(s) / s = sum of u^j / (2j + 1), u = s^2 below 2^-5.07: the
// tail past j terms stays below 2^-5j, under the W + 4 bits kept.
constexpr int AtanhTermCount(int bits) { return (bits + 4 + 4) / 5; }

// Terms of exp(h) = sum of h^j / j!, h below 2^-8: the tail past j terms is
// below 2 * 2^-8j / j!, and the sum of floor(log2 i) bounds log2 j! from below.
constexpr int ExpTermCount(int bits) {
  int j = 1;
  int log2Factorial = 0;
  while (8 * j + log2Factorial < bits + 5) {
    ++j;
    int log2j = 0;
    for (int v = j; v > 1; v >>= 1) ++log2j;
    log2Factorial += log2j;
  }
  return j;
}

// The series step halves the fraction eight times before it takes exp: the
// terms above are reckoned for h = f * ln 2 / 2^8.
constexpr int kExpHalvings = 8;

template <int N>
struct Tables {
  static constexpr int kBits = 64 * N;
  static constexpr int kAtanhTerms = AtanhTermCount(kBits);
  static constexpr int kExpTerms = ExpTermCount(kBits);
  Limbs<N> ln2;  // ln 2 * 2^W
  Limbs<N> twoOverLn2;  // (2 / ln 2) * 2^(W-2)
  Limbs<N> atanh[kAtanhTerms];  // 2^(W-1) / (2j + 1)
  Limbs<N> exp[kExpTerms];  // 2^(W-1) / j!
};

template <int N>
constexpr Tables<N> MakeTables() {
  Tables<N> t;
  for (int i = 0; i < N; ++i) {
    t.ln2.w[i] = kLn2[8 - N + i];
    t.twoOverLn2.w[i] = kTwoOverLn2[8 - N + i];
  }
  const Limbs<N> one = PowerOfTwo<N>(64 * N - 1);
  for (int j = 0; j < Tables<N>::kAtanhTerms; ++j) t.atanh[j] = DivideBySmall(one, 2 * j + 1);
  t.exp[0] = one;
  for (int j = 1; j < Tables<N>::kExpTerms; ++j) t.exp[j] = DivideBySmall(t.exp[j - 1], j);
  return t;
}

template <int N>
inline constexpr Tables<N> kTables = MakeTables<N>();

}  // namespace velta
