// The remembered powers give what the power computed afresh and stored gives,
// the fault code included, for the pairs the search meets and for the edges of
// the power's rules, whether an outcome is met for the first time or again,
// and once the table has no free entry left near a pair's place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "NumericSupport.h"
#include "SearchOperands.h"
#include "runtime/numeric/DoubleFields.h"
#include "runtime/numeric/RememberedPowers.h"

namespace velta {
namespace {

using test::Hex;

struct Outcome {
  FaultCode fault;
  std::uint64_t bits;  // what the output holds afterwards
};

// The output starts as a marker, so that a fault that wrote it would show.
constexpr double kUntouched = -1234.5;

Outcome Computed(double x, double y) {
  double out = kUntouched;
  const FaultCode f = PowerStored(x, y, out);
  return {f, BitsOf(out)};
}

Outcome Remembered(RememberedPowers& powers, double x, double y) {
  double out = kUntouched;
  const FaultCode f = powers.Raise(x, y, out);
  return {f, BitsOf(out)};
}

std::string Pair(double x, double y) { return Hex(x) + " ^ " + Hex(y); }

void ExpectSame(RememberedPowers& powers, double x, double y) {
  const Outcome want = Computed(x, y);
  for (const char* meeting : {"first", "again"}) {
    const Outcome got = Remembered(powers, x, y);
    EXPECT_EQ(got.fault, want.fault) << Pair(x, y) << ", met " << meeting;
    EXPECT_EQ(got.bits, want.bits) << Pair(x, y) << ", met " << meeting << ": "
                                   << Hex(DoubleOfBits(got.bits)) << ", want "
                                   << Hex(DoubleOfBits(want.bits));
  }
}

TEST(RememberedPowers, EdgesOfThePowerAgreeWithTheComputedPower) {
  const double kMax = std::numeric_limits<double>::max();
  const double kTiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    double x, y;
  };
  const Case cases[] = {
      {4, 4},     {4, 0.5},      {-5, 3},      {-5, 2},    {-5, 0.5},     {-5, 0.25},
      {0, 0},     {0, 4},        {0, -5},      {-0.0, 0},  {-0.0, 4},     {-0.0, 3},
      {-0.0, -5}, {-0.0, 0.5},   {0, -0.0},    {1, 1e300}, {4, 16384},    {4, -16384},
      {24, 24},   {0x1p500, 24}, {-2, 0x1p64}, {-2, 63},   {kMax, 2},     {kTiny, 0.5},
      {kTiny, 2}, {2, -1074},    {2, -1075},   {0.1, 0.1}, {1.0 / 3, -7}, {-4, -0.0},
  };
  auto powers = std::make_unique<RememberedPowers>();
  for (const Case& c : cases) ExpectSame(*powers, c.x, c.y);
  EXPECT_GT(powers->RememberedCount(), 0);
}

// Every pair of the search, each met twice, the second time from the table.
TEST(RememberedPowers, EverySearchPairAgreesWithTheComputedPower) {
  const std::set<test::OperandBits>& pairs = test::SearchOperands('^');
  ASSERT_FALSE(pairs.empty()) << "the evaluator's powers did not reach the recorder";
  auto powers = std::make_unique<RememberedPowers>();
  for (const auto& [x, y] : pairs) {
    ExpectSame(*powers, DoubleOfBits(x), DoubleOfBits(y));
    if (HasFailure()) break;
  }
  EXPECT_EQ(powers->RememberedCount(), static_cast<int>(pairs.size()));
}

// Far more pairs than the table holds: those that find no free entry are
// computed each time, with the same outcomes, and those remembered stay right.
TEST(RememberedPowers, AFullTableStillAgrees) {
  auto powers = std::make_unique<RememberedPowers>();
  constexpr int kPairs = 40000;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 1; i <= kPairs; ++i) {
      const double x = 1 + i / 65536.0;
      const double y = i % 3 == 0 ? 2e5 : (i % 3 == 1 ? 3 : -0.5);  // overflow, whole, root
      const Outcome want = Computed(x, y);
      const Outcome got = Remembered(*powers, x, y);
      ASSERT_EQ(got.fault, want.fault) << Pair(x, y) << ", pass " << pass;
      ASSERT_EQ(got.bits, want.bits) << Pair(x, y) << ", pass " << pass;
    }
  }
  EXPECT_LT(powers->RememberedCount(), kPairs);
}

}  // namespace
}  // namespace velta
