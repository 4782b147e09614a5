// The power x ^ y: the exact value rounded once to the extended format, by
// integer arithmetic alone, so that every machine gives the same bits.
//
// Results that are exactly representable, or exactly halfway between two
// extended numbers, come from exact routes: whole exponents by an integer
// power, exponents m / 2^k by an integer root first, powers of two as they are.
// No approximation could settle such a tie. Whole powers too long for 128
// bits, and reciprocals longer than 64, are never exact nor halfway: they come
// from 128-bit products truncated downwards, with a proven error bound, and
// only where that bound reaches a rounding boundary from the general method.
// Every other result is 2^(y * log2 b) evaluated in fixed point with a proven
// error bound, first with 128 bits, then with 256 and 512 bits in the rare
// cases where the value lies too close to a rounding boundary to decide. A value that is not exact
// cannot lie on a boundary, so more precision settles it.
#include <bit>
#include <cmath>
#include <cstdint>

#include "runtime/numeric/Extended.h"
#include "runtime/numeric/Numeric.h"
#include "runtime/numeric/Wide128.h"

namespace velta {

namespace {

// ---------------------------------------------------------------------------
// Unsigned integers of N 64-bit limbs, lowest limb first. A fixed-point value
// is such an integer times a power of two that the code keeps alongside.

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
    const Wide current = MakeWide(rest, a.w[i]);
    q.w[i] = static_cast<std::uint64_t>(current / d);
    rest = static_cast<std::uint64_t>(current % d);
  }
  return q;
}

// ---------------------------------------------------------------------------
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
constexpr Tables<N> kTables = MakeTables<N>();

// ---------------------------------------------------------------------------
// The general method at one precision.

// b = baseSignificand * 2^(baseExponent - 52), with 2^52 <= baseSignificand < 2^53;
// y = exponentSignificand * 2^exponentExponent.
struct PowerInput {
  std::uint64_t baseSignificand;
  int baseExponent;
  std::uint64_t exponentSignificand;
  int exponentExponent;
  bool exponentNegative;
  bool powerOfTwo;  // b = 2^baseExponent: log2 b is exact
};

enum class Verdict : std::uint8_t { Value, Overflow, Zero, Undecided };

// floor(sqrt(2) * 2^52): a larger significand is halved, so that the logarithm
// is taken of a number within [1/sqrt 2, sqrt 2).
constexpr std::uint64_t kSqrt2Significand = 0x16a09e667f3bccULL;

// log2 b as lsig * 2^lexp with lsig's top bit set, and its sign. The relative
// error stays below 2^-(W-14): s = (M-1)/(M+1) and u = s^2 are each within an
// ulp, the Horner sum within 6 ulps of 2^-(W-1), the two products within an ulp
// each, and with a whole part the fraction is cut at 2^-(W-12) of an |L| >= 1/2.
template <int N>
void Log2Of(const PowerInput& in, Limbs<N>& lsig, int& lexp, bool& negative) {
  constexpr int W = 64 * N;
  const Tables<N>& tables = kTables<N>;
  int e = in.baseExponent;
  Limbs<N> x;
  if (in.powerOfTwo) {
    negative = e < 0;
    x.w[0] = static_cast<std::uint64_t>(e < 0 ? -e : e);
    const int shift = W - BitLength(x);
    lsig = ShiftLeftTo<N>(x, shift);
    lexp = -shift;
    return;
  }
  std::uint64_t pivot = 1ULL << 52;
  if (in.baseSignificand > kSqrt2Significand) {
    pivot <<= 1;
    e += 1;
  }
  const std::uint64_t m = in.baseSignificand;
  const bool fractionNegative = m < pivot;  // log2 of m / pivot
  const std::uint64_t num = fractionNegative ? pivot - m : m - pivot;
  const std::uint64_t den = m + pivot;
  // num * 2^sh within [den/2, den); sh >= 2 since s < 1/4.
  int sh = LeadingZeros64(num) - LeadingZeros64(den);
  if ((num << sh) >= den) --sh;
  // s = S * 2^-(W+sh), S within [2^(W-1), 2^W).
  Limbs<N> s;
  std::uint64_t rest = num << sh;
  for (int i = N - 1; i >= 0; --i) {
    const Wide current = MakeWide(rest, 0);
    s.w[i] = static_cast<std::uint64_t>(current / den);
    rest = static_cast<std::uint64_t>(current % den);
  }
  // u = s^2 = U * 2^-(W+2sh).
  const Limbs<N> u = MultiplyShifted(s, s, W);
  // q = atanh(s) / s, scaled by 2^(W-1).
  Limbs<N> q = tables.atanh[Tables<N>::kAtanhTerms - 1];
  for (int j = Tables<N>::kAtanhTerms - 2; j >= 0; --j) {
    q = AddLimbs(tables.atanh[j], MultiplyShifted(u, q, W + 2 * sh));
  }
  // |log2 (m / pivot)| = 2 s q / ln 2 = B * 2^-(W-3+sh).
  const Limbs<N> sq = MultiplyShifted(s, q, W);
  const Limbs<N> fraction = MultiplyShifted(sq, tables.twoOverLn2, W);
  if (e == 0) {
    negative = fractionNegative;
    const int shift = W - BitLength(fraction);
    lsig = ShiftLeftTo<N>(fraction, shift);
    lexp = -(W - 3 + sh) - shift;
    return;
  }
  // e + fraction in units of 2^-(W-12); |e| <= 1075 < 2^11.
  negative = e < 0;
  x.w[0] = static_cast<std::uint64_t>(e < 0 ? -e : e);
  x = ShiftLeftTo<N>(x, W - 12);
  const Limbs<N> part = ShiftRightTo<N>(fraction, sh + 9);
  x = fractionNegative == negative ? AddLimbs(x, part) : SubtractLimbs(x, part);
  const int shift = W - BitLength(x);
  lsig = ShiftLeftTo<N>(x, shift);
  lexp = -(W - 12) - shift;
}

// p^2 / 2^(W-1) for p = v * 2^(W-1) with 1 <= v < 2. When 2^f lies within the
// error of 2, a square could reach 2^W and lose its top bit; it is held at
// 2^W - 1 instead, which is nearer the true value, so the bound still holds.
template <int N>
Limbs<N> SquareBelowTwo(const Limbs<N>& p) {
  constexpr int W = 64 * N;
  const Limbs<2 * N> square = MultiplyLimbs(p, p);
  if (BitLength(square) > 2 * W - 1) {
    Limbs<N> largest;
    for (std::uint64_t& limb : largest.w) limb = ~0ULL;
    return largest;
  }
  return ShiftRightTo<N>(square, W - 1);
}

// x ^ y for x > 0 at W = 64N bits: the threshold test on t = y log2 b, then
// 2^t. Undecided when the value lies too near a boundary, unless `last`.
template <int N>
Verdict PowerAtPrecision(const PowerInput& in, bool last, Extended& result) {
  constexpr int W = 64 * N;
  constexpr int F = W - 16;  // fraction bits of z
  const Tables<N>& tables = kTables<N>;

  Limbs<N> lsig;
  int lexp = 0;
  bool logNegative = false;
  Log2Of(in, lsig, lexp, logNegative);
  const bool zNegative = logNegative != in.exponentNegative;

  // |z| = |y log2 b| = Z * 2^-F, with an error below 2^13 + 1 units while
  // |z| < 2^15: the logarithm's relative error times 2^15 * 2^F, and the cut.
  const Limbs<N + 1> product = MultiplyLimbs(lsig, Limbs<1>{{in.exponentSignificand}});
  const int shift = in.exponentExponent + lexp + F;
  if (BitLength(product) + shift > W - 1) return zNegative ? Verdict::Zero : Verdict::Overflow;
  const Limbs<N> z = shift >= 0 ? ShiftLeftTo<N>(product, shift) : ShiftRightTo<N>(product, -shift);

  // t rounds to 16384 or more exactly when |z| >= 16384 - 2^-51, the midpoint
  // below 16384; |z| never equals it, log2 b being irrational there.
  Limbs<N> threshold = PowerOfTwo<N>(14 + F);
  threshold = SubtractLimbs(threshold, PowerOfTwo<N>(F - 51));
  const Limbs<N> slack = PowerOfTwo<N>(15);
  const Limbs<N> zLow = CompareLimbs(z, slack) < 0 ? Limbs<N>{} : SubtractLimbs(z, slack);
  const Limbs<N> zHigh = AddLimbs(z, slack);
  if (CompareLimbs(zLow, threshold) >= 0) return zNegative ? Verdict::Zero : Verdict::Overflow;
  if (CompareLimbs(zHigh, threshold) >= 0) {
    if (!last) return Verdict::Undecided;
    if (CompareLimbs(z, threshold) >= 0) return zNegative ? Verdict::Zero : Verdict::Overflow;
  }

  // z = n + f with 0 <= f < 1.
  int n = static_cast<int>(ShiftRightTo<1>(z, F).w[0]);
  const Limbs<N> fractionMask = SubtractLimbs(PowerOfTwo<N>(F), Limbs<N>{{1}});
  Limbs<N> f;
  for (int i = 0; i < N; ++i) f.w[i] = z.w[i] & fractionMask.w[i];
  if (zNegative) {
    n = -n;
    if (BitLength(f) != 0) {
      n -= 1;
      f = SubtractLimbs(PowerOfTwo<N>(F), f);
    }
  }

  // 2^f = exp(f ln 2) = exp(h)^(2^8), h = f ln 2 / 2^8; g = h * 2^(W+8).
  const Limbs<N> g = MultiplyShifted(f, tables.ln2, F);
  Limbs<N> p = tables.exp[Tables<N>::kExpTerms - 1];
  for (int j = Tables<N>::kExpTerms - 2; j >= 0; --j) {
    p = AddLimbs(tables.exp[j], MultiplyShifted(g, p, W + kExpHalvings));
  }
  for (int i = 0; i < kExpHalvings; ++i) p = SquareBelowTwo(p);

  // p = 2^f * 2^(W-1), within [2^(W-1), 2^W). Its relative error stays below
  // 2^-(W-36): 2^-(W-31) from z, about 2^-(W-11) from the series and the eight
  // squarings, which double it each. So it is within 2^36 units of p.
  const std::uint64_t kept = p.w[N - 1];
  Limbs<N - 1> rest;
  for (int i = 0; i < N - 1; ++i) rest.w[i] = p.w[i];
  const Limbs<N - 1> half = PowerOfTwo<N - 1>(64 * (N - 1) - 1);
  const bool above = CompareLimbs(rest, half) > 0;
  const Limbs<N - 1> distance = above ? SubtractLimbs(rest, half) : SubtractLimbs(half, rest);
  const Limbs<N - 1> bound = PowerOfTwo<N - 1>(36);
  if (CompareLimbs(distance, bound) <= 0 && !last) return Verdict::Undecided;
  // kept * 2^(n-63), then one more bit that says which side of the midpoint the
  // value lies on, and a non-zero rest: rounded once.
  result = RoundToExtended(false, (static_cast<Wide>(kept) << 1) | (above ? 1 : 0), n - 64, true);
  return Verdict::Value;
}

Verdict AtIncreasingPrecision(const PowerInput& in, Extended& result) {
  Verdict verdict = PowerAtPrecision<2>(in, false, result);
  if (verdict == Verdict::Undecided) verdict = PowerAtPrecision<4>(in, false, result);
  if (verdict == Verdict::Undecided) verdict = PowerAtPrecision<8>(in, true, result);
  return verdict;
}

// ---------------------------------------------------------------------------
// Exact routes.

// The largest r with r^2 <= v, for v < 2^53: the double root is within one of it.
std::uint64_t IntegerSquareRoot(std::uint64_t v) {
  auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

int BitLength64(std::uint64_t v) { return v == 0 ? 0 : 64 - LeadingZeros64(v); }

// A result whose leading bit stands past 2^16000 or below 2^-16000 is left to
// the general method, where the thresholds on t decide.
bool IsNearRangeEnd(int topBit) { return topBit > 16000 || topBit < -16000; }

// m^n by squaring, for an m^n that the caller knows to fit in T.
template <typename T>
T RaisedTo(std::uint64_t m, int n) {
  T p = 1;
  T square = m;
  for (int rest = n; rest != 0; rest >>= 1) {
    if ((rest & 1) != 0) p *= square;
    if (rest > 1) square *= square;
  }
  return p;
}

// A positive value s * 2^exponent with 2^127 <= s < 2^128, kept at or below
// the value it stands for.
struct TruncatedValue {
  Wide s;
  int exponent;
};

// The product's top 128 bits: less than one unit of them is dropped, so the
// product loses a relative 2^-127 at most and never rises above the exact one.
TruncatedValue MultiplyTruncated(const TruncatedValue& a, const TruncatedValue& b) {
  const Wide p00 = MultiplyFull(LowHalf(a.s), LowHalf(b.s));
  const Wide p01 = MultiplyFull(LowHalf(a.s), HighHalf(b.s));
  const Wide p10 = MultiplyFull(HighHalf(a.s), LowHalf(b.s));
  const Wide p11 = MultiplyFull(HighHalf(a.s), HighHalf(b.s));
  const Wide middle = static_cast<Wide>(HighHalf(p00)) + LowHalf(p01) + LowHalf(p10);
  Wide high = p11 + HighHalf(p01) + HighHalf(p10) + HighHalf(middle);
  int exponent = a.exponent + b.exponent + 128;
  if (HighHalf(high) >> 63 == 0) {
    high = (high << 1) | (LowHalf(middle) >> 63);
    exponent -= 1;
  }
  return {high, exponent};
}

// A whole power whose exact value takes more than 128 bits (or whose reciprocal
// is wanted of more than 64 bits), from 128-bit products truncated downwards:
// the fast level for these, with the general method as the precise one.
//
// The base m (exact) or 1/m (truncated once) is raised by squaring and
// multiplying, at most 12 truncated products for n <= 127. Each truncation
// scales the intermediate by a factor within (1 - 2^-127, 1], and that factor
// enters the result to a power at most n, as the intermediate stands for m^d
// (or m^-d) and goes into m^n n/d times. So the computed s lies within a
// relative (1 - 2^-127)^(13 * 127) > 1 - 2^-116 below the exact value and
// never above it: the exact value lies in [s, s + 2^13). Past the midpoint
// it rounds up, whatever the slack.
//
// That settles the rounding to 64 bits unless a midpoint of the extended format
// lies in that interval. A midpoint of two doubles is itself an extended number,
// not a boundary of the first rounding, so once the extended value is right the
// double follows. The exact value is never a midpoint: m^n is odd and longer than
// 65 bits, and 1/m^n has no finite binary expansion.
bool TruncatedWholePower(std::uint64_t m, int e, int n, bool reciprocal, Extended& result) {
  const int length = BitLength64(m);
  TruncatedValue base{static_cast<Wide>(m) << (128 - length), e - (128 - length)};
  if (reciprocal) {
    // 2^(127 + length) / m lies within (2^127, 2^128), as 2^(length-1) < m < 2^length.
    // Two digits of 64 bits, 2^(length-1) * 2^128 / m, each below 2^64.
    std::uint64_t rest = 0;
    const std::uint64_t high = LowHalf(DivideWide(MakeWide(1ULL << (length - 1), 0), m, rest));
    const std::uint64_t low = LowHalf(DivideWide(MakeWide(rest, 0), m, rest));
    base = {MakeWide(high, low), -(127 + length) - e};
  }
  TruncatedValue power = base;
  int rest = n;
  while ((rest & 1) == 0) {
    base = MultiplyTruncated(base, base);
    power = base;
    rest >>= 1;
  }
  for (rest >>= 1; rest != 0; rest >>= 1) {
    base = MultiplyTruncated(base, base);
    if ((rest & 1) != 0) power = MultiplyTruncated(power, base);
  }
  const int topBit = 127 + power.exponent;
  if (IsNearRangeEnd(topBit)) return false;
  constexpr std::uint64_t kSlack = 1ULL << 13;
  constexpr std::uint64_t kHalf = 1ULL << 63;
  const std::uint64_t low = LowHalf(power.s);
  const bool below = low < kHalf - kSlack;
  const bool above = low > kHalf;
  if (!below && !above) return false;
  // The top 64 bits, one more that says which side of the midpoint the value
  // lies on, and a non-zero rest: rounded once.
  const Wide kept = (static_cast<Wide>(HighHalf(power.s)) << 1) | (above ? 1 : 0);
  result = RoundToExtended(false, kept, power.exponent + 63, true);
  return true;
}

// (m * 2^e)^(+-n) rounded once, for an m^n = p of up to 64 bits: p itself is
// exact, and its reciprocal 2^(s-128) * 2^128 / (p * 2^s), with p * 2^s in
// (2^63, 2^64), takes a quotient in (2^64, 2^65 - 4): 65 bits, of which the
// lowest decides the rounding, with a remainder that is never 0 for an odd p
// above 1. Results near the extended range's ends, where the thresholds on t
// decide, are left to the general method (false).
[[gnu::always_inline]] inline bool ShortWholePower(std::uint64_t p, int e, int n, bool reciprocal,
                                                   Extended& result) {
  const int leading = LeadingZeros64(p);
  const int exponent = e * n;
  const int topBit = 63 - leading + exponent;
  if (IsNearRangeEnd(topBit)) return false;
  const std::uint64_t normalized = p << leading;
  if (!reciprocal) {
    result = Extended{normalized, exponent - leading, false};
    return true;
  }
  // 2^128 / normalized = 2^64 + (2^64 - normalized) * 2^64 / normalized.
  std::uint64_t remainder = 0;
  const std::uint64_t fraction = LowHalf(DivideWide(MakeWide(0 - normalized, 0), normalized, remainder));
  result = Extended{(1ULL << 63) + (fraction >> 1) + (fraction & 1), leading - exponent - 127, false};
  return true;
}

// WholePower where m^n may pass 64 bits. With m of L bits, m^n lies within
// (2^(n(L-1)), 2^(nL)]: up to nL = 128 it is formed exactly in 128 bits and
// rounded once, or taken as a short power where it proves to fit in 64 bits;
// past nL = 128, n(L-1) >= 65 for every n <= 127, so m^n has at least 66 bits
// and the truncated products settle it, as they do every reciprocal of more
// than 64 bits. Kept apart, so that the short powers that the search meets
// most pay for none of this.
[[gnu::noinline]] bool LongWholePower(std::uint64_t m, int e, int n, bool reciprocal, Extended& result) {
  if ((64 - LeadingZeros64(m)) * n > 128) return TruncatedWholePower(m, e, n, reciprocal, result);
  const Wide p = RaisedTo<Wide>(m, n);
  if (HighHalf(p) == 0) return ShortWholePower(LowHalf(p), e, n, reciprocal, result);
  if (reciprocal) return TruncatedWholePower(m, e, n, reciprocal, result);
  const int topBit = 127 - LeadingZeros128(p) + e * n;
  if (IsNearRangeEnd(topBit)) return false;
  result = RoundToExtended(false, p, e * n, false);
  return true;
}

// (m * 2^e)^(+-n) for m odd and above 1, rounded once, or false as above.
[[gnu::always_inline]] inline bool WholePower(std::uint64_t m, int e, int n, bool reciprocal,
                                              Extended& result) {
  if ((64 - LeadingZeros64(m)) * n > 64) return LongWholePower(m, e, n, reciprocal, result);
  return ShortWholePower(RaisedTo<std::uint64_t>(m, n), e, n, reciprocal, result);
}

Extended One(bool negative) { return Extended{1ULL << 63, -63, negative}; }

// A finite non-zero double as significand * 2^exponent, significand below 2^53.
struct DoubleParts {
  std::uint64_t significand;
  int exponent;
  bool negative;
};

DoubleParts PartsOf(std::uint64_t bits) {
  const int biased = BiasedExponentOf(bits);
  const std::uint64_t fraction = bits & kDoubleFraction;
  const bool negative = (bits & kDoubleSign) != 0;
  if (biased == 0) return {fraction, -1074, negative};
  return {fraction | kDoubleLeadingBit, biased - 1075, negative};
}

// b ^ y for b > 0 and y not 0, without the sign: the value rounded to the
// extended format, or where t puts it past the thresholds.
template <bool kExactRoutes>
Verdict PowerMagnitude(double b, double y, Extended& magnitude) {
  const DoubleParts bp = PartsOf(std::bit_cast<std::uint64_t>(b));
  const DoubleParts yp = PartsOf(std::bit_cast<std::uint64_t>(y));
  // b = m * 2^e with m odd; y = a * 2^low with a odd.
  const int bZeros = TrailingZeros64(bp.significand);
  const std::uint64_t m = bp.significand >> bZeros;
  const int e = bp.exponent + bZeros;
  const int yZeros = TrailingZeros64(yp.significand);
  const std::uint64_t a = yp.significand >> yZeros;
  const int low = yp.exponent + yZeros;

  if (m == 1) {
    // b = 2^e: t = y * e exactly, at most 64 significant bits, so t needs no
    // rounding; |t| = a * |e| * 2^low.
    if (e == 0) {
      magnitude = One(false);  // 1 ^ y: t is 0
      return Verdict::Value;
    }
    const std::uint64_t product = a * static_cast<std::uint64_t>(e < 0 ? -e : e);
    const bool tNegative = (e < 0) != yp.negative;
    const int zeros = TrailingZeros64(product);
    if (63 - LeadingZeros64(product) + low >= 14) return tNegative ? Verdict::Zero : Verdict::Overflow;
    if (low + zeros >= 0) {
      // A whole t: the power of two itself.
      const int t = static_cast<int>(product >> zeros) << (low + zeros);
      magnitude = Extended{1ULL << 63, (tNegative ? -t : t) - 63, false};
      return Verdict::Value;
    }
  } else {
    // |t| >= |y| * (|E| - 1) for b = M * 2^E, 1 <= M < 2, E not 0: far past the
    // thresholds t needs no closer look. The double product errs by 2^-52 at most.
    const int top = 63 - LeadingZeros64(bp.significand) + bp.exponent;  // E
    const int least = top > 0 ? top : -top - 1;
    if (std::fabs(y) * least >= 16400)
      return (top < 0) == yp.negative ? Verdict::Overflow : Verdict::Zero;
    if (kExactRoutes) {
      if (low >= 0 && low < 7 && (a << low) <= 127) {
        if (WholePower(m, e, static_cast<int>(a << low), yp.negative, magnitude)) return Verdict::Value;
      } else if (low < 0 && low >= -5 && a <= 127 && e % (1 << -low) == 0) {
        // A perfect 2^k-th power m = r^(2^k) with 2^k dividing e: b^y = (r * 2^(e/2^k))^a.
        std::uint64_t r = m;
        bool perfect = true;
        for (int k = -low; k > 0 && perfect; --k) {
          const std::uint64_t root = IntegerSquareRoot(r);
          perfect = root * root == r;
          r = root;
        }
        if (perfect && WholePower(r, e / (1 << -low), static_cast<int>(a), yp.negative, magnitude)) {
          return Verdict::Value;
        }
      }
    }
  }
  const int bShift = LeadingZeros64(bp.significand) - 11;
  const int yShift = LeadingZeros64(yp.significand) - 11;
  const PowerInput in{bp.significand << bShift,
                      bp.exponent - bShift + 52,
                      yp.significand << yShift,
                      yp.exponent - yShift,
                      yp.negative,
                      m == 1};
  return AtIncreasingPrecision(in, magnitude);
}

// Whole exponents from 1 to 127 of a normal base, which are most of the powers
// the search meets, by the exact routes directly: the same values as the full
// classification in PowerMagnitude gives, reached in fewer steps. Anything else,
// and any result near the thresholds on t, is left to the full way (false).
// WholePower declines every power that the far test on t there would catch,
// as those lie past 2^16000 or below 2^-16000.
bool WholeExponentShortcut(double x, double y, Extended& result) {
  const double magnitude = std::fabs(y);
  if (!(magnitude >= 1 && magnitude <= 127)) return false;
  const int n = static_cast<int>(magnitude);
  if (n != magnitude) return false;
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const int biased = BiasedExponentOf(bits);
  if (biased == 0 || biased == 0x7ff) return false;  // zeros and subnormals
  const std::uint64_t significand = (bits & kDoubleFraction) | kDoubleLeadingBit;
  const int zeros = TrailingZeros64(significand);
  const std::uint64_t m = significand >> zeros;
  const int e = biased - 1075 + zeros;
  const bool negate = (bits & kDoubleSign) != 0 && (n & 1) != 0;
  if (m == 1) {
    // |x| = 2^e: t = y * e is whole, and the power is 2^t.
    const int t = y < 0 ? -e * n : e * n;
    if (t >= 16384 || t <= -16384) return false;
    result = Extended{1ULL << 63, t - 63, negate};
    return true;
  }
  if (!WholePower(m, e, n, y < 0, result)) return false;
  result.negative = negate;
  return true;
}

// The exponential step for b = |x|; `negate` marks an odd exponent of a negative base.
template <bool kExactRoutes>
FaultCode ExponentialStep(double b, double y, bool negate, Extended& result) {
  if (b == 0) {
    // t is minus infinity for a positive y, plus infinity for a negative one.
    if (y > 0) {
      result = Extended{};
      return fault::kNone;
    }
    return fault::kOverflow;
  }
  if (y == 0) {
    result = One(negate);
    return fault::kNone;
  }
  Extended magnitude;
  const Verdict verdict = PowerMagnitude<kExactRoutes>(b, y, magnitude);
  switch (verdict) {
    case Verdict::Overflow:
      return fault::kOverflow;
    case Verdict::Zero:
      result = Extended{};  // +0 even when marked for negation
      return fault::kNone;
    default:
      result = magnitude;
      result.negative = negate;
      return fault::kNone;
  }
}

template <bool kExactRoutes>
FaultCode PowerOf(double x, double y, Extended& result) {
  if (kExactRoutes && WholeExponentShortcut(x, y, result)) return fault::kNone;
  if (std::signbit(x)) {
    // A negative base (or -0) only takes whole exponents below 2^64.
    if (y == 0) {
      result = One(false);
      return fault::kNone;
    }
    const double magnitude = std::fabs(y);
    if (magnitude < 1) return fault::kIllegalFunctionCall;
    if (magnitude >= 0x1p64) return fault::kIllegalFunctionCall;
    if (!IsWhole(y)) return fault::kIllegalFunctionCall;
    // From 2^53 up every double is even.
    const bool odd = magnitude < 0x1p53 && (static_cast<std::int64_t>(magnitude) & 1) != 0;
    return ExponentialStep<kExactRoutes>(-x, y, odd, result);
  }
  if (x == 0) {
    // Zero to a negative power is an illegal call here, not a division by zero.
    if (y < 0 || (y == 0 && std::signbit(y))) return fault::kIllegalFunctionCall;
    result = y == 0 ? One(false) : Extended{};
    return fault::kNone;
  }
  return ExponentialStep<kExactRoutes>(x, y, false, result);
}

}  // namespace

FaultCode Power(double x, double y, Extended& result) { return PowerOf<true>(x, y, result); }

FaultCode PowerByGeneralMethod(double x, double y, Extended& result) {
  return PowerOf<false>(x, y, result);
}

}  // namespace velta
