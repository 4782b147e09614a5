// Powers near the rounding boundaries of both formats: exact ties at 64 bits,
// values one unit either side, results that land on a double midpoint, the
// thresholds on t, the double's overflow and subnormal edges, signed zeros and
// negative bases. Expected values come from exact integer arithmetic here, or
// from the MPFR oracle, never from the program's own earlier output.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "NumericSupport.h"
#include "PowerOracle.h"
#include "runtime/numeric/Numeric.h"

namespace velta::test {
namespace {

// v rounded to `bits` significant bits, to nearest with ties to even.
u128 RoundToBits(u128 v, int bits) {
  const int drop = BitLength(v) - bits;
  if (drop <= 0) return v;
  const u128 unit = static_cast<u128>(1) << drop;
  const u128 rest = v & (unit - 1);
  u128 kept = v >> drop;
  if (rest > unit / 2 || (rest == unit / 2 && (kept & 1) != 0)) ++kept;
  return kept << drop;
}

// The integer v * 2^scale rounded to 64 bits, then to double (normal results).
double RoundedTwice(u128 v, int scale) {
  return std::ldexp(static_cast<double>(RoundToBits(RoundToBits(v, 64), 53)), scale);
}

u128 IntegerPower(std::uint64_t m, int n) {
  u128 p = 1;
  for (int i = 0; i < n; ++i) p *= m;
  return p;
}

void ExpectPower(double x, double y, const PowerOutcome& want) {
  const PowerOutcome got = ProgramPower(x, y);
  EXPECT_TRUE(got == want) << x << " ^ " << y << " gives " << Describe(got) << ", want "
                           << Describe(want);
}

PowerOutcome Value(double v) { return {fault::kNone, v}; }
PowerOutcome Fault(FaultCode code) { return {code, 0.0}; }

// Cases whose answers follow from the rules and exact arithmetic alone.
TEST(PowerByHand, TiesSignedZerosAndThresholds) {
  // 6981469209009^1.5 = 2642247^3, an odd number of 65 bits: exactly halfway
  // between two 64-bit values; the tie goes to the even one.
  ExpectPower(6981469209009.0, 1.5, Value(RoundedTwice(IntegerPower(2642247, 3), 0)));
  ExpectPower(2642247.0, 3.0, Value(RoundedTwice(IntegerPower(2642247, 3), 0)));
  // (2^32 + 1)^2 = 2^64 + 2^33 + 1, a tie; (-(2^32 + 3))^3 is too long for the route's
  // 64-bit shortcut and is rounded from its 97 bits.
  ExpectPower(4294967297.0, 2.0, Value(RoundedTwice(IntegerPower(4294967297, 2), 0)));
  ExpectPower(-4294967299.0, 3.0, Value(-RoundedTwice(IntegerPower(4294967299, 3), 0)));

  // t = -171 * log2(69589943699730595175353810944) rounds to -16384 exactly: +0,
  // though the exponent is odd.
  ExpectPower(-69589943699730595175353810944.0, -171.0, Value(0.0));
  // t just inside the threshold: a value far below the double range, negated.
  ExpectPower(-2.0, -16383.0, Value(-0.0));
  ExpectPower(-2.0, -16384.0, Value(0.0));
  ExpectPower(-2.0, -16385.0, Value(0.0));
  ExpectPower(-3.0, -10337.0, Value(-0.0));  // t = -16383.7
  ExpectPower(-3.0, -10339.0, Value(0.0));  // t = -16386.9
  ExpectPower(2.0, 16383.0, Fault(fault::kOverflow));  // on the store
  ExpectPower(4.0, 16384.0, Fault(fault::kOverflow));  // t = 32768
  ExpectPower(4.0, -16384.0, Value(0.0));

  // The double's subnormal end: 2^-1075 is halfway to the smallest subnormal.
  ExpectPower(-2.0, -1075.0, Value(-0.0));
  ExpectPower(-2.0, -1074.0, Value(0x1p-1074));
  ExpectPower(-2.0, -1073.0, Value(-0x1p-1073));
  ExpectPower(0.5, 1075.0, Value(0.0));
  ExpectPower(-0.5, 1075.0, Value(-0.0));
  ExpectPower(3 * 0x1p-359, 3.0, Value(3 * 0x1p-1074));  // 27 * 2^-1077 = 3.375 * 2^-1074
  ExpectPower(-0x1p-600, 3.0, Value(-0.0));

  // The double's overflow end.
  ExpectPower(0x1p512, 2.0, Fault(fault::kOverflow));
  ExpectPower(-2.0, 1023.0, Value(-0x1p1023));
  ExpectPower(-2.0, 1024.0, Fault(fault::kOverflow));
  ExpectPower(DBL_MAX, 1.0, Value(DBL_MAX));

  // Zeros and signs.
  ExpectPower(-0.0, 3.0, Value(0.0));
  ExpectPower(-0.0, 4.0, Value(0.0));
  ExpectPower(-0.0, -3.0, Fault(fault::kOverflow));
  ExpectPower(-0.0, -0.0, Value(1.0));
  ExpectPower(0.0, -0.0, Fault(fault::kIllegalFunctionCall));
  ExpectPower(0.0, 0.0, Value(1.0));
  ExpectPower(-5.0, -0.0, Value(1.0));
  ExpectPower(-1.0, 0x1p53, Value(1.0));
  ExpectPower(-1.0, 0x1p53 - 1, Value(-1.0));
  ExpectPower(-1.0, 0x1p63, Value(1.0));
  ExpectPower(-1.0, 0x1p64, Fault(fault::kIllegalFunctionCall));
  ExpectPower(-5.0, 3.0, Value(-125.0));
  ExpectPower(-4.0, -3.0, Value(-0.015625));
  ExpectPower(-5.0, 0.5, Fault(fault::kIllegalFunctionCall));
  ExpectPower(-5.0, 2.5, Fault(fault::kIllegalFunctionCall));
}

// The exact routes leave a result past 2^16000 or below 2^-16000 to the general
// method, where the thresholds on t decide. An exact tie there reaches its last,
// 512-bit level, which must take it as a tie; stored, either neighbour gives
// the same double (fault 6, or zero), so only the extended value shows it.
TEST(PowerByHand, TiesNearTheRangeEndsGoToTheEvenNeighbour) {
  const u128 tie = IntegerPower(3, 41);  // odd, 65 bits
  const auto even = static_cast<std::uint64_t>((tie + 1) / 2);
  ASSERT_EQ(even % 2, 0U);
  struct Case {
    double x;
    int scale;  // x^41 = 3^41 * 2^scale
  };
  for (const Case& c : {Case{std::ldexp(3.0, 389), 389 * 41}, Case{std::ldexp(3.0, -392), -392 * 41}}) {
    for (const auto power : {Power, PowerByGeneralMethod}) {
      Extended result;
      ASSERT_EQ(power(c.x, 41.0, result), fault::kNone) << c.scale;
      EXPECT_EQ(result.significand, even) << c.scale;
      EXPECT_EQ(result.exponent, c.scale + 1) << c.scale;
    }
  }
  ExpectPower(std::ldexp(3.0, 389), 41.0, Fault(fault::kOverflow));
  ExpectPower(-std::ldexp(3.0, -392), 41.0, Value(-0.0));
}

// ---------------------------------------------------------------------------
// The table checked against the oracle.

struct Pair {
  double x, y;
};

// Odd m with m^n of exactly 65 bits (ties at 64 bits), the first few from the
// bottom of that range, and their even neighbours (exact, or one unit off a tie).
std::vector<std::uint64_t> TieBases(int n) {
  std::uint64_t m = static_cast<std::uint64_t>(std::ceil(std::exp2(64.0 / n)));
  while (BitLength(IntegerPower(m, n)) < 65) ++m;
  while (BitLength(IntegerPower(m - 1, n)) >= 65) --m;
  if (m % 2 == 0) ++m;
  std::vector<std::uint64_t> bases;
  for (int i = 0; i < 4; ++i, m += 2) {
    for (std::uint64_t b : {m - 1, m, m + 1}) bases.push_back(b);
  }
  return bases;
}

// Odd m from 2^32 up whose square rounds at 64 bits onto a double midpoint: the
// second rounding then meets a tie that one direct rounding would not.
std::vector<std::uint64_t> DoubleRoundingBases() {
  std::vector<std::uint64_t> bases;
  for (std::uint64_t m = (1ULL << 32) + 1; bases.size() < 6; m += 2) {
    const u128 p = IntegerPower(m, 2);
    const u128 rounded = RoundToBits(p, 64);
    const int drop = BitLength(rounded) - 53;  // 11 or 12
    const u128 low = rounded & ((static_cast<u128>(1) << drop) - 1);
    if (low == static_cast<u128>(1) << (drop - 1) && rounded != p) bases.push_back(m);
  }
  return bases;
}

std::vector<Pair> BoundaryPairs() {
  std::vector<Pair> pairs;
  // Whole exponents: ties, their neighbours, their reciprocals, negative bases,
  // and scaled into the double's subnormals and up to its overflow.
  for (int n : {2, 3, 4, 5}) {
    for (std::uint64_t m : TieBases(n)) {
      for (int scale : {0, -17, -1130 / n, -1110 / n, 958 / n, 960 / n}) {
        const double b = std::ldexp(static_cast<double>(m), scale);
        for (double y : {static_cast<double>(n), -static_cast<double>(n)}) {
          pairs.push_back({b, y});
          pairs.push_back({-b, y});
        }
      }
    }
  }
  // Whole powers either side of 128 bits and reciprocals either side of 64,
  // where the exact routes hand over to truncated products, also scaled to
  // the double's subnormals and near its overflow.
  for (int n : {3, 5, 24, 127}) {
    for (double bits : {64.0, 128.0}) {
      const double edge = std::floor(std::exp2(bits / n));
      for (double m = edge - 2; m <= edge + 2; ++m) {
        for (double b : {m, std::ldexp(m, -1060 / n), std::ldexp(m, 1000 / n - 5)}) {
          pairs.push_back({b, static_cast<double>(n)});
          pairs.push_back({-b, -static_cast<double>(n)});
        }
      }
    }
  }
  for (std::uint64_t m : DoubleRoundingBases()) {
    for (int scale : {0, -550, 475}) pairs.push_back({std::ldexp(static_cast<double>(m), scale), 2.0});
  }
  // Roots: r^2 and r^4 under y = m / 2^k, ties among them (r^3 of 65 bits), and
  // one either side, which the general method settles.
  for (std::uint64_t r = 2642241; r <= 2642251; r += 2) {
    for (std::uint64_t b : {r * r - 1, r * r, r * r + 1}) {
      for (double y : {0.5, 1.5, -1.5, 2.5, 0.25, 0.75}) pairs.push_back({static_cast<double>(b), y});
    }
  }
  for (std::uint64_t r : {3ULL, 5ULL, 7ULL, 1023ULL, 1025ULL, 6999ULL}) {
    const double b = static_cast<double>(r * r * r * r);
    for (double y : {0.25, 0.75, 1.25, -0.25, 0.125, 2.75}) {
      pairs.push_back({b, y});
      pairs.push_back({std::nextafter(b, 0.0), y});
      pairs.push_back({std::nextafter(b, INFINITY), y});
    }
  }
  // The thresholds on t: negative bases near 2^(16384/n) under -n and n, a few
  // units either side, and the base whose t under -171 rounds to -16384
  // exactly among its neighbours.
  for (int n : {17, 19, 21, 101, 171, 1001, 10001}) {
    double b = std::exp2(16384.0 / n);
    for (int k = 0; k < 4; ++k) b = std::nextafter(b, 0.0);
    for (int k = 0; k < 9; ++k, b = std::nextafter(b, INFINITY)) {
      pairs.push_back({-b, -static_cast<double>(n)});
      pairs.push_back({-b, static_cast<double>(n)});
      pairs.push_back({1 / b, static_cast<double>(n)});
    }
  }
  double tieBase = 69589943699730595175353810944.0;
  for (int k = 0; k < 3; ++k) tieBase = std::nextafter(tieBase, 0.0);
  for (int k = 0; k < 7; ++k, tieBase = std::nextafter(tieBase, INFINITY))
    pairs.push_back({-tieBase, -171.0});
  // Fractional exponents near the thresholds, and powers of two with a t just
  // off a whole number at the double's overflow and subnormal ends.
  for (double b : {3.0, 10.0, 1.5, 0.75, 1e-300}) {
    for (double sign : {1.0, -1.0}) {
      double y = sign * 16384.0 / std::log2(b);
      for (int k = 0; k < 3; ++k) y = std::nextafter(y, 0.0);
      for (int k = 0; k < 7; ++k, y = std::nextafter(y, INFINITY)) pairs.push_back({b, y});
    }
  }
  for (double y : {1024.0, 1023.5, -1022.0, -1074.0, -1074.5, -1075.0, -1076.0}) {
    double near = y;
    for (int k = 0; k < 3; ++k) near = std::nextafter(near, -INFINITY);
    for (int k = 0; k < 7; ++k, near = std::nextafter(near, INFINITY)) {
      pairs.push_back({2.0, near});
      pairs.push_back({0.5, -near});
      pairs.push_back({0x1p-3, near / 3});
    }
  }
  for (double y : {1.0, 1 + 0x1p-52, 1 - 0x1p-53, 0.5, 0.75}) {
    pairs.push_back({DBL_MAX, y});
    pairs.push_back({std::nextafter(0x1p512, 0.0), 2 * y});
  }
  return pairs;
}

class PowerOracleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!HavePowerOracle(why)) GTEST_SKIP() << why;
  }
};

void ExpectAsOracle(const Pair& p, bool alsoGeneralMethod) {
  const PowerOutcome want = OraclePower(p.x, p.y);
  const PowerOutcome got = ProgramPower(p.x, p.y);
  EXPECT_TRUE(got == want) << p.x << " ^ " << p.y << " gives " << Describe(got) << ", want "
                           << Describe(want);
  if (!alsoGeneralMethod) return;
  const PowerOutcome general = ProgramPowerByGeneralMethod(p.x, p.y);
  EXPECT_TRUE(general == want) << p.x << " ^ " << p.y << " by the general method gives "
                               << Describe(general) << ", want " << Describe(want);
}

// Exact ties need the exact routes, so the general method is held only to the rest.
bool IsExactCandidate(const Pair& p) {
  const double y = std::fabs(p.y);
  return std::ldexp(y, 5) == std::floor(std::ldexp(y, 5));
}

TEST_F(PowerOracleTest, BoundaryTableAgreesWithTheOracle) {
  const std::vector<Pair> pairs = BoundaryPairs();
  for (const Pair& p : pairs) ExpectAsOracle(p, !IsExactCandidate(p));
}

// An odd m from `start` up whose square lies `offset` units (of its lowest bit)
// beside a 64-bit midpoint: m^2 = c mod 2^k, k the bits of m^2 past the 64
// kept, c the midpoint plus offset; the root is lifted bit by bit, as odd
// squares take every c = 1 mod 8. The general method cannot settle these at
// its first precision.
std::uint64_t BaseBesideATie(std::uint64_t start, std::int64_t offset) {
  const int k = BitLength(IntegerPower(start, 2)) - 64;
  const u128 modulus = static_cast<u128>(1) << k;
  const u128 c = ((modulus / 2) + static_cast<u128>(offset)) & (modulus - 1);
  u128 r = 1;
  for (int i = 3; i < k; ++i) {
    const u128 mask = (static_cast<u128>(1) << (i + 1)) - 1;
    if (((r * r - c) & mask) != 0) r += static_cast<u128>(1) << (i - 1);
  }
  const u128 half = modulus / 2;
  return static_cast<std::uint64_t>((start & ~static_cast<std::uint64_t>(half - 1)) |
                                    static_cast<std::uint64_t>(r & (half - 1)));
}

// Only the bases where the side of the 64-bit midpoint decides the double are
// kept: one side rounds onto a double midpoint, or away from one.
TEST_F(PowerOracleTest, GeneralMethodSettlesValuesBesideATie) {
  int checked = 0;
  for (std::uint64_t high = 1; high < (1 << 14); ++high) {
    for (std::int64_t offset : {1, -7, 9, -15}) {
      const std::uint64_t m = BaseBesideATie((1ULL << 50) + (high << 38), offset);
      const u128 square = IntegerPower(m, 2);
      const int k = BitLength(square) - 64;
      const u128 modulus = static_cast<u128>(1) << k;
      // Clearing the low bits of start can take m^2 below a power of two, and k with it.
      if ((square & (modulus - 1)) - (modulus / 2) != static_cast<u128>(offset)) continue;
      const u128 down = square >> k;
      if (RoundedTwice(down, k) == RoundedTwice(down + 1, k)) continue;
      ++checked;
      const double x = static_cast<double>(m);
      ExpectAsOracle({x, 2.0}, true);
      ExpectAsOracle({-x, 2.0}, true);
    }
  }
  EXPECT_GT(checked, 0);
}

// Square roots of the bases x = q^2 + q + c near 2^127 (x a double, a multiple
// of 2^74, and c small and even): the root is q + 1/2 + about c / 2q, so close
// to a 64-bit midpoint that the general method's first precision cannot tell
// the side and its wider steps must. Checked at 64 bits, before the store.
// Each q solves (2q + 1)^2 = 1 - 4c mod 2^76, the root lifted bit by bit.
TEST_F(PowerOracleTest, SquareRootsBesideAMidpointAgreeWithTheOracleAtSixtyFourBits) {
  const u128 modulus = static_cast<u128>(1) << 76;
  int checked = 0;
  for (std::int64_t c = -(1 << 18); c <= (1 << 18); c += 2) {
    const u128 d = (1 - 4 * static_cast<u128>(c)) & (modulus - 1);
    u128 r = 1;
    for (int i = 3; i < 76; ++i) {
      const u128 mask = (static_cast<u128>(1) << (i + 1)) - 1;
      if (((r * r - d) & mask) != 0) r += static_cast<u128>(1) << (i - 1);
    }
    for (const u128 s : {r, modulus - r}) {
      for (const u128 root : {s, s + modulus / 2}) {
        const u128 q = ((root & (modulus - 1)) - 1) / 2 % (modulus / 2);
        if (q < (static_cast<u128>(1) << 63) || q > 13043817825332782212ULL) continue;
        const u128 x = q * q + q + static_cast<u128>(c);
        if (BitLength(x) != 127 || (x & ((static_cast<u128>(1) << 74) - 1)) != 0) continue;
        ++checked;
        const double base = std::ldexp(static_cast<double>(static_cast<std::uint64_t>(x >> 74)), 74);
        Extended want;
        ASSERT_TRUE(OracleExtendedPower(base, 0.5, want));
        Extended got;
        ASSERT_EQ(Power(base, 0.5, got), fault::kNone);
        EXPECT_TRUE(got.significand == want.significand && got.exponent == want.exponent)
            << "q = " << static_cast<std::uint64_t>(q) << ", c = " << c << ": " << std::hex
            << got.significand << ", want " << want.significand;
      }
    }
  }
  EXPECT_GT(checked, 100);
}

// Whole powers of bases of up to 53 bits at 64 bits, before the store: a wrong
// rounding there shows in the double only once in about a thousand cases. The
// exponents take every route of the whole powers (exact, 128 bits, reciprocal,
// truncated products), and the results stay far inside the extended range.
TEST_F(PowerOracleTest, WholePowersAgreeWithTheOracleAtSixtyFourBits) {
  std::mt19937_64 random(20261224);
  for (int i = 0; i < 40000; ++i) {
    const int bits = 2 + static_cast<int>(random() % 52);
    const std::uint64_t m = (random() >> (64 - bits)) | (1ULL << (bits - 1)) | 1;
    const int n = 2 + static_cast<int>(random() % 126);
    const double x = std::ldexp(static_cast<double>(m), -bits + 1 + static_cast<int>(random() % 9) - 4);
    if (std::fabs(std::log2(x)) * n > 15000) continue;
    const double y = random() % 2 == 0 ? n : -n;
    Extended want;
    ASSERT_TRUE(OracleExtendedPower(x, y, want));
    Extended got;
    ASSERT_EQ(Power(x, y, got), fault::kNone);
    ASSERT_TRUE(got.significand == want.significand && got.exponent == want.exponent && !got.negative)
        << x << " ^ " << y << " gives " << std::hex << got.significand << " * 2^" << std::dec
        << got.exponent << ", want " << std::hex << want.significand << " * 2^" << std::dec
        << want.exponent;
  }
}

// The oracle itself, on the answers derived by hand above.
TEST_F(PowerOracleTest, OracleGivesTheHandDerivedAnswers) {
  EXPECT_TRUE(OraclePower(-69589943699730595175353810944.0, -171.0) == Value(0.0));
  EXPECT_TRUE(OraclePower(-2.0, -16383.0) == Value(-0.0));
  EXPECT_TRUE(OraclePower(6981469209009.0, 1.5) == Value(RoundedTwice(IntegerPower(2642247, 3), 0)));
  EXPECT_TRUE(OraclePower(-2.0, -1075.0) == Value(-0.0));
  EXPECT_TRUE(OraclePower(0x1p512, 2.0) == Fault(fault::kOverflow));
}

// Random operands over the whole range the search and its neighbours reach:
// fractional and whole exponents, bases near 1 and subnormal ones, results from
// subnormal to overflowing and t out to past its thresholds.
Pair RandomPair(std::mt19937_64& random, int kind) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto exponentIn = [&](int lowest, int highest) {
    return lowest + static_cast<int>(random() % static_cast<std::uint64_t>(highest - lowest + 1));
  };
  double x = std::ldexp(1 + unit(random), exponentIn(-60, 60));
  if (kind == 4) x = std::ldexp(1 + unit(random), exponentIn(-1080, 1023));  // subnormals below -1022
  if (kind == 5) x = 1 + std::ldexp(unit(random) - 0.5, exponentIn(-52, -1));
  const double logarithm = std::max(std::fabs(std::log2(x)), 0x1p-60);
  double y = 0;
  switch (kind) {
    case 0:
      y = (unit(random) - 0.5) * 16;
      break;
    case 1:
      y = static_cast<double>(exponentIn(-200, 200));
      break;
    case 2:
      y = (unit(random) - 0.5) * 2 * 1100 / logarithm;
      break;
    default:
      y = (unit(random) - 0.5) * 2 * 17000 / logarithm;
      break;
  }
  if (kind == 4 || kind == 5) y = std::nearbyint(y * 4) / 4;  // a few whole and dyadic ones too
  return {random() % 5 == 1 && IsExactCandidate({x, y}) ? -x : x, y};
}

void ExpectRandomPairsAsOracle(int count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  for (int i = 0; i < count; ++i) {
    const Pair p = RandomPair(random, i % 6);
    ExpectAsOracle(p, !IsExactCandidate(p));
    if (::testing::Test::HasFailure()) return;
  }
}

TEST_F(PowerOracleTest, RandomPairsAgreeWithTheOracle) { ExpectRandomPairsAsOracle(30000, 20261224); }

// The long run, outside the default tests:
// power_tests --gtest_also_run_disabled_tests --gtest_filter='*ManyRandom*'
TEST_F(PowerOracleTest, DISABLED_ManyRandomPairsAgreeWithTheOracle) {
  ExpectRandomPairsAsOracle(3000000, 1224);
}

}  // namespace
}  // namespace velta::test
