// Add, Subtract, Multiply, Divide and SquareRoot give the exact result rounded
// once to a 64-bit significand and once more to double. Each boundary class is
// a table checked against the integer reference in every build and, on x86-64,
// against the x87 format too; the integer route the operations fall back on is
// checked on its own as well.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "ExtendedReference.h"
#include "runtime/numeric/Extended.h"
#include "runtime/numeric/Numeric.h"

namespace velta {
namespace {

using namespace reference;

double Scaled(std::uint64_t m, int e) { return std::ldexp(static_cast<double>(m), e); }

Outcome RunIntegerRoute(Op op, double a, double b) {
  Outcome out;
  if (OperandFault(op, a, b, out)) return out;
  Extended x;
  switch (op) {
    case Op::Add:
      x = RoundedSum(a, b);
      break;
    case Op::Subtract:
      x = RoundedSum(a, -b);
      break;
    case Op::Multiply:
      x = RoundedProduct(a, b);
      break;
    case Op::Divide:
      x = RoundedQuotient(a, b);
      break;
    case Op::Root:
      x = RoundedSquareRoot(a);
      break;
  }
  double value = 0;
  const FaultCode fault = StoreDouble(x, value);
  return Stored(fault, value);
}

struct Case {
  Op op;
  double a;
  double b;
};

// Every case through the operation and through the integer route, against the
// reference and, where there is one, the x87 format.
void ExpectTable(const std::vector<Case>& cases) {
  ASSERT_FALSE(cases.empty());
  const bool x87 = HasX87Format();
  static bool told = false;
  if (!x87 && !told) {
    std::cout << "only the integer reference: " << kNoX87 << '\n';
    told = true;
  }
  for (const Case& c : cases) {
    const Outcome want = Reference(c.op, c.a, c.b);
    const Outcome got = RunOperation(c.op, c.a, c.b);
    EXPECT_EQ(got, want) << Operands(c.op, c.a, c.b) << ": " << Describe(got) << ", want "
                         << Describe(want);
    const Outcome route = RunIntegerRoute(c.op, c.a, c.b);
    EXPECT_EQ(route, want) << "integer route " << Operands(c.op, c.a, c.b) << ": " << Describe(route);
    if (x87) {
      const Outcome oracle = RunX87(c.op, c.a, c.b);
      EXPECT_EQ(oracle, want) << "x87 " << Operands(c.op, c.a, c.b) << ": " << Describe(oracle);
    }
  }
}

// How many cases round to another double twice than once: a class that is
// about double rounding must hold some.
int DoubleRoundingCases(const std::vector<Case>& cases) {
  int n = 0;
  for (const Case& c : cases) {
    Outcome fault;
    if (OperandFault(c.op, c.a, c.b, fault)) continue;
    const Exact x = ExactResult(c.op, c.a, c.b);
    if (RoundTwice(x) != RoundOnce(x)) ++n;
  }
  return n;
}

// Sums 1 + c ulps and 2^-53 + offset * 2^-105, in both signs and orders, as a
// difference too, scaled across the range and up to whole numbers. An offset of
// 2^41 is half a unit of the 64-bit format at 1, 2^42 a whole one.
std::vector<Case> SumsAroundMidpoints(const std::vector<std::int64_t>& offsets) {
  std::vector<Case> cases;
  for (const std::uint64_t c : {0ULL, 1ULL, 2ULL, 3ULL, (1ULL << 52) - 1, (1ULL << 52) - 2}) {
    const double a = Scaled((1ULL << 52) + c, -52);
    for (const std::int64_t offset : offsets) {
      const double b = std::ldexp(static_cast<double>((1LL << 52) + offset), -105);
      for (const int scale : {0, -1, 1, 60, 100, -1000, 960}) {
        for (const double sign : {1.0, -1.0}) {
          const double sa = std::ldexp(a, scale) * sign;
          const double sb = std::ldexp(b, scale) * sign;
          cases.push_back({Op::Add, sa, sb});
          cases.push_back({Op::Add, sb, sa});
          cases.push_back({Op::Subtract, sa, -sb});
          cases.push_back({Op::Subtract, -sb, sa});
        }
      }
    }
  }
  return cases;
}

// ma * mb of 106 bits whose lowest `width` bits (53 to 64) are those of `low`:
// mb odd at random, ma fixed modulo 2^53 by the inverse of mb, the bits above
// the 53rd found by trying.
bool FindProduct(std::uint64_t low, int width, Lcg& lcg, std::uint64_t& ma, std::uint64_t& mb) {
  const u128 mask = (u128{1} << width) - 1;
  for (int tries = 0; tries < (1 << 18); ++tries) {
    mb = lcg.Significand() | 1;
    std::uint64_t inverse = mb;  // Newton's iteration for mb^-1 modulo 2^64
    for (int i = 0; i < 6; ++i) inverse *= 2 - mb * inverse;
    ma = (low * inverse) & ((1ULL << 53) - 1);
    if (ma < (1ULL << 52)) continue;
    const u128 p = u128{ma} * mb;
    if (BitLength(p) == 106 && (p & mask) == (low & mask)) return true;
  }
  return false;
}

// Products whose 53 bits below the double's last are each of `fractions`, in
// both signs and scaled so that the result has its top bit at 2^top.
std::vector<Case> ProductsWithFractions(const std::vector<std::uint64_t>& fractions, Lcg& lcg) {
  std::vector<Case> cases;
  for (const std::uint64_t f : fractions) {
    for (int found = 0; found < 4; ++found) {
      std::uint64_t ma = 0, mb = 0;
      if (!FindProduct(f, 53, lcg, ma, mb)) continue;
      for (const int top : {0, 1, 60, 105, -500, 900}) {
        // P * 2^(ea + eb) has its top bit at 105 + ea + eb.
        const int ea = (top - 105) / 2;
        const int eb = top - 105 - ea;
        const double a = Scaled(ma, ea);
        const double b = Scaled(mb, eb);
        cases.push_back({Op::Multiply, a, b});
        cases.push_back({Op::Multiply, -b, a});
      }
    }
  }
  return cases;
}

// The exact result's bits below the double's last one lie within `units`
// units of the 64-bit format of the double midpoint.
bool NearDoubleMidpoint(const Exact& x, int units) {
  const int below = BitLength(x.m) - 53;
  if (below < 12) return false;
  const u128 fraction = x.m & ((u128{1} << below) - 1);
  const u128 half = u128{1} << (below - 1);
  const u128 distance = fraction > half ? fraction - half : half - fraction;
  return distance <= (u128{static_cast<unsigned>(units)} << (below - 11));
}

// Quotients and roots of random operands whose exact result lies that close to
// a double midpoint; they never end exactly on one, so the sticky bit decides.
std::vector<Case> QuotientsAndRootsNearMidpoints(Lcg& lcg) {
  std::vector<Case> cases;
  int quotients = 0, roots = 0;
  for (int i = 0; i < 4000000 && (quotients < 64 || roots < 64); ++i) {
    const double a = lcg.Draw(-84, 64);
    const double b = lcg.Draw(-84, 64);
    if (quotients < 64 && NearDoubleMidpoint(ExactQuotient(a, b), 1)) {
      cases.push_back({Op::Divide, a, b});
      cases.push_back({Op::Divide, -a, b});
      ++quotients;
    }
    if (roots < 64 && NearDoubleMidpoint(ExactRoot(a), 1)) {
      cases.push_back({Op::Root, a, 0});
      ++roots;
    }
  }
  return cases;
}

constexpr std::int64_t kHalfUnit = 1LL << 41;
constexpr std::uint64_t kHalf = 1ULL << 52;  // the double midpoint, in product fractions
constexpr std::uint64_t kUnit = 1ULL << 42;  // one unit of the 64-bit format there

TEST(ExtendedBoundary, ExactTiesAt64Bits) {
  // Exactly halfway between two 64-bit values, one of them the double midpoint
  // (+- 2^41) or both beside it (+- 3 * 2^41).
  const std::vector<Case> sums =
      SumsAroundMidpoints({kHalfUnit, -kHalfUnit, 3 * kHalfUnit, -3 * kHalfUnit});
  EXPECT_GT(DoubleRoundingCases(sums), 0);
  ExpectTable(sums);
  Lcg lcg;
  const std::vector<Case> products = ProductsWithFractions(
      {kHalf + kUnit / 2, kHalf - kUnit / 2, kHalf + 3 * kUnit / 2, kUnit / 2, (1ULL << 53) - kUnit / 2},
      lcg);
  EXPECT_GT(DoubleRoundingCases(products), 0);
  ExpectTable(products);
}

TEST(ExtendedBoundary, OneUnitEitherSideOfADoubleMidpoint) {
  const std::vector<Case> sums = SumsAroundMidpoints(
      {0, 1, -1, 2 * kHalfUnit, -2 * kHalfUnit, 2 * kHalfUnit + 1, -2 * kHalfUnit - 1, 2 * kHalfUnit - 1,
       -2 * kHalfUnit + 1, kHalfUnit - 1, -kHalfUnit + 1});
  EXPECT_GT(DoubleRoundingCases(sums), 0);
  ExpectTable(sums);
  Lcg lcg;
  const std::vector<Case> products = ProductsWithFractions(
      {kHalf, kHalf + 1, kHalf - 1, kHalf + kUnit, kHalf - kUnit, kHalf + kUnit + 1, kHalf - kUnit - 1,
       kHalf + kUnit / 2 - 1, kHalf - kUnit / 2 + 1},
      lcg);
  EXPECT_GT(DoubleRoundingCases(products), 0);
  ExpectTable(products);
}

TEST(ExtendedBoundary, StickyBits) {
  // Ties at 64 bits with something more below, either way; operands so far
  // apart that the smaller only counts as sticky, a power of two less a trace
  // among them; quotients and roots, which are never exact there.
  const std::vector<Case> sums = SumsAroundMidpoints(
      {kHalfUnit + 1, kHalfUnit - 1, -kHalfUnit + 1, -kHalfUnit - 1, 3 * kHalfUnit + 1});
  EXPECT_GT(DoubleRoundingCases(sums), 0);
  ExpectTable(sums);
  std::vector<Case> far;
  for (const double a : {1.0, 1.0 + 0x1p-52, 2.0 - 0x1p-52, 0x1p60, 3.0, -1.0}) {
    for (const double b : {0x1p-80, 0x1p-65 + 0x1p-100, 0x1p-64 + 0x1p-117, 0x1p-54 + 0x1p-65 + 0x1p-106,
                           0x1p-200, 0x1p-1074}) {
      far.push_back({Op::Add, a, b});
      far.push_back({Op::Add, a, -b});
      far.push_back({Op::Subtract, a, b});
      far.push_back({Op::Subtract, -b, a});
    }
  }
  ExpectTable(far);
  Lcg lcg;
  const std::vector<Case> nearMidpoints = QuotientsAndRootsNearMidpoints(lcg);
  EXPECT_GT(DoubleRoundingCases(nearMidpoints), 0);
  ExpectTable(nearMidpoints);
}

TEST(ExtendedBoundary, SubnormalResults) {
  std::vector<Case> cases;
  const double tiny = 0x1p-1074;
  for (const double a :
       {tiny, 3 * tiny, 5 * tiny, DBL_MIN, DBL_MIN - tiny, 0x1p-1060, 0x1.fffffffffffffp-1023}) {
    for (const double b : {0.5, 0.75, 0.25, 1.5, 1.0 - 0x1p-53, 1.0 + 0x1p-52, 0x1p-60, 3.0}) {
      cases.push_back({Op::Multiply, a, b});
      cases.push_back({Op::Multiply, -a, b});
      cases.push_back({Op::Divide, a, 1 / b});
      cases.push_back({Op::Divide, -a, b});
    }
    cases.push_back({Op::Add, a, tiny});
    cases.push_back({Op::Subtract, a, DBL_MIN});
    cases.push_back({Op::Subtract, a, a});
    cases.push_back({Op::Root, a, 0});
  }
  // Products that end in the subnormals with 46 bits kept, their bits below the
  // last kept one at or beside the midpoint at 64 bits.
  Lcg lcg;
  for (const std::uint64_t low : {1ULL << 59, (1ULL << 59) + (1ULL << 41), (1ULL << 59) - (1ULL << 41),
                                  (1ULL << 59) + (1ULL << 42) + 1, (1ULL << 59) - (1ULL << 42) - 1,
                                  (1ULL << 59) + (1ULL << 41) - 1}) {
    for (int found = 0; found < 4; ++found) {
      std::uint64_t ma = 0, mb = 0;
      if (!FindProduct(low, 60, lcg, ma, mb)) continue;
      // The lowest kept bit, 2^60 in P, stands for 2^-1074.
      const double a = Scaled(ma, -567);
      const double b = Scaled(mb, -1074 - 60 + 567);
      cases.push_back({Op::Multiply, a, b});
      cases.push_back({Op::Multiply, b, -a});
      cases.push_back({Op::Divide, a, 1 / b});
    }
  }
  for (int i = 0; i < 2000; ++i) {
    const double a = lcg.Draw(-599, 40);
    const double b = lcg.Draw(-530, 40);
    cases.push_back({Op::Multiply, a, b});
    cases.push_back({Op::Divide, a, 1 / b});
    const double n = lcg.Draw(-1000, 1);
    cases.push_back({Op::Divide, n, lcg.Draw(30, 1)});
  }
  EXPECT_GT(DoubleRoundingCases(cases), 0);
  ExpectTable(cases);
}

TEST(ExtendedBoundary, OverflowEdges) {
  // The midpoint above the largest double is 2^1024 - 2^970; one unit of the
  // 64-bit format there is 2^960.
  std::vector<Case> cases;
  for (const double b : {0x1p970, 0x1p970 - 0x1p959, 0x1p970 - 0x1p959 - 0x1p918, 0x1p970 - 0x1p960,
                         0x1p970 - 0x1p960 - 0x1p917, 0x1p969, 0x1p971, DBL_MAX}) {
    cases.push_back({Op::Add, DBL_MAX, b});
    cases.push_back({Op::Add, -DBL_MAX, -b});
    cases.push_back({Op::Subtract, DBL_MAX, -b});
    cases.push_back({Op::Subtract, -b, DBL_MAX});
  }
  for (const double b : {1.0 - 0x1p-53, 1.0 - 0x1p-52, 0.5, 1.0 + 0x1p-52, 0.75}) {
    cases.push_back({Op::Divide, DBL_MAX, b});
    cases.push_back({Op::Multiply, DBL_MAX, 1 / b});
    cases.push_back({Op::Divide, -DBL_MAX, b});
  }
  cases.push_back({Op::Multiply, 0x1p1023, 2.0});
  cases.push_back({Op::Multiply, 0x1p1023, 2.0 - 0x1p-52});
  cases.push_back({Op::Divide, 0x1p1000, 0x1p-30});
  cases.push_back({Op::Divide, 0x1p1000, 0x1p-23});
  cases.push_back({Op::Root, DBL_MAX, 0});
  // Products near the midpoint: P = ma * mb of 105 bits close to 2^105 - 2^51,
  // where one unit of the 64-bit format is 2^41, scaled to the top binade.
  Lcg lcg;
  const u128 midpoint = (u128{1} << 105) - (u128{1} << 51);
  int found = 0;
  for (int i = 0; i < 1000000 && found < 48; ++i) {
    const std::uint64_t ma = (3ULL << 51) + lcg.Next() % (1ULL << 51);
    const auto mb = static_cast<std::uint64_t>((midpoint + ma / 2) / ma);
    const u128 p = u128{ma} * mb;
    const u128 distance = p > midpoint ? p - midpoint : midpoint - p;
    if (distance > (u128{2} << 41)) continue;
    cases.push_back({Op::Multiply, Scaled(ma, 460), Scaled(mb, 459)});
    cases.push_back({Op::Multiply, Scaled(mb, 459), -Scaled(ma, 460)});
    ++found;
  }
  EXPECT_GT(found, 0);
  EXPECT_GT(DoubleRoundingCases(cases), 1);
  ExpectTable(cases);
}

// Random pairs across the range against the x87 format (elsewhere against the
// integer reference), many more than the default tests can afford: run it on
// purpose with
//   numeric_tests --gtest_also_run_disabled_tests --gtest_filter='*RandomPairs*'
// VELTA_RANDOM_PAIRS sets how many pairs (default 50 million).
TEST(ExtendedLongRun, DISABLED_RandomPairs) {
  const bool x87 = HasX87Format();
  if (!x87) std::cout << "against the integer reference: " << kNoX87 << '\n';
  long count = 50000000;
  if (const char* text = std::getenv("VELTA_RANDOM_PAIRS")) count = std::atol(text);
  Lcg lcg;
  const Op ops[] = {Op::Add, Op::Subtract, Op::Multiply, Op::Divide, Op::Root};
  long failures = 0;
  for (long i = 0; i < count && failures < 20; ++i) {
    // Exponents mostly near each other, where results are close calls, and now
    // and then anywhere, subnormals included.
    const std::uint64_t pick = lcg.Next();
    const int spread = (pick & 7) == 0 ? 2100 : 80;
    const int lowest = -spread / 2 - 52;
    double a = lcg.Draw(lowest, spread, pick & 8 ? 0 : static_cast<int>((pick >> 4) % 40));
    double b = lcg.Draw(lowest, spread, pick & 16 ? 0 : static_cast<int>((pick >> 10) % 40));
    if (!std::isfinite(a) || !std::isfinite(b)) continue;  // no variable holds these
    if (pick & 32) a = -a;
    if (pick & 64) b = -b;
    const Op op = ops[(pick >> 16) % 5];
    if (op == Op::Root && (pick & 128) == 0) a = std::fabs(a);  // mostly roots that exist
    const Outcome want = x87 ? RunX87(op, a, b) : Reference(op, a, b);
    const Outcome got = RunOperation(op, a, b);
    if (got != want) {
      ++failures;
      ADD_FAILURE() << Operands(op, a, b) << ": " << Describe(got) << ", want " << Describe(want);
    }
  }
}

}  // namespace
}  // namespace velta
