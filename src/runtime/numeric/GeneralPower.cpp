#include "runtime/numeric/GeneralPower.h"

#include <cstdint>

#include "runtime/numeric/Limbs.h"
#include "runtime/numeric/PowerTables.h"
#include "runtime/numeric/Wide128.h"

namespace velta {

namespace {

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
    s.w[i] = LowHalf(DivideWide(MakeWide(rest, 0), den, rest));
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
  const Wide keptAndHalf = (static_cast<Wide>(kept) << 1) | 1;
  if (CompareLimbs(distance, bound) <= 0) {
    if (!last) return Verdict::Undecided;
    // Within the error of a midpoint even at 512 bits: the tie that it is in
    // every case known (see GeneralMethodPower), rounded to the even neighbour.
    result = RoundToExtended(false, keptAndHalf, n - 64, false);
    return Verdict::Value;
  }
  // kept * 2^(n-63), then one more bit that says which side of the midpoint the
  // value lies on, and a non-zero rest: rounded once.
  result = RoundToExtended(false, above ? keptAndHalf : keptAndHalf - 1, n - 64, true);
  return Verdict::Value;
}

}  // namespace

// The 512-bit level is reached by exact ties that the exact routes leave to
// this method near the ends of the range, where the thresholds on t decide:
// (3 * 2^389)^41 = 3^41 * 2^15949 and (3 * 2^-392)^41 = 3^41 * 2^-16072, 3^41
// having 65 bits, odd. Such a value overflows or becomes 0 when it is stored,
// whichever neighbour the tie takes; it takes the even one. No other input is
// known to reach the level, and whole classes cannot: a whole power m^n (m odd)
// of 66 to 218 bits lies at least a unit of its lowest bit from every
// midpoint, 2^38 units of p at 256 bits against an error of 2^36, and so does
// the reciprocal of one of up to 153 bits. Any other value would have to lie
// within 2^-219 of a midpoint without being one, a coincidence of 155 bits,
// below 2^-26 in expectation over all 2^128 pairs of doubles (or have t within
// 2^-225 of the midpoint below 16384); no proof rules it out, so the level
// stays as the last word.
Verdict GeneralMethodPower(const PowerInput& in, Extended& result) {
  Verdict verdict = PowerAtPrecision<2>(in, false, result);
  if (verdict == Verdict::Undecided) verdict = PowerAtPrecision<4>(in, false, result);
  if (verdict == Verdict::Undecided) verdict = PowerAtPrecision<8>(in, true, result);
  return verdict;
}

}  // namespace velta
