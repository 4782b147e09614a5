// Whole exponents take an exact integer route, which must give the same stored
// result as the power's general method; the four operators and the root are
// held against the x87 format over a grid of whole operands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ExtendedReference.h"
#include "runtime/numeric/Numeric.h"

namespace velta {
namespace {

struct Outcome {
  FaultCode fault;
  double stored;
};

Outcome Stored(FaultCode (*power)(double, double, Extended&), double x, double y) {
  Extended result;
  Outcome out{power(x, y, result), 0.0};
  if (out.fault == fault::kNone) out.fault = StoreDouble(result, out.stored);
  return out;
}

void ExpectSameOutcome(double x, double y) {
  const Outcome exact = Stored(Power, x, y);
  const Outcome general = Stored(PowerByGeneralMethod, x, y);
  ASSERT_EQ(exact.fault, general.fault) << x << " ^ " << y;
  if (exact.fault != fault::kNone) return;
  EXPECT_EQ(BitsOf(exact.stored), BitsOf(general.stored))
      << x << " ^ " << y << ": " << exact.stored << " vs " << general.stored;
}

std::vector<double> GridBases() {
  std::vector<double> bases;
  for (int i = 1; i <= 40; ++i) bases.push_back(i);
  for (double b : {0.5, 0.25, 0.125, 1.5, 2.5, 0.75, 1e-3, 3e15, 9007199254740991.0, 9007199254740992.0,
                   4294967295.0, 4294967296.0, 4294967297.0, 59604644775390624.0})
    bases.push_back(b);
  // Powers of two out to where the route hands over near the extended range's ends.
  for (int e = -1074; e <= 1023; e += 37) bases.push_back(std::ldexp(1.0, e));
  for (int e : {250, 251, 252, 253, 254, 255, 256, 300, 500, 1000}) bases.push_back(std::ldexp(3.0, e));
  std::vector<double> signedBases;
  for (double b : bases) {
    signedBases.push_back(b);
    signedBases.push_back(-b);
  }
  return signedBases;
}

TEST(PowerRoute, ExactRouteAgreesWithLogarithmicMethodOverAGrid) {
  for (double x : GridBases()) {
    for (int k = -70; k <= 70; ++k) ExpectSameOutcome(x, k);
    for (double y : {0.5, -0.5, 0.25, 1.5, 64.5, -64.5, 65.0, -65.0, 1e6, -1e6, 0x1p63, -0x1p63})
      ExpectSameOutcome(x, y);
  }
}

TEST(PowerRoute, ResultsAroundTheBoundOf64Bits) {
  // 3^40 lies just below 2^64 and 3^41 above: both sides of |y*log2 x| = 64.
  ExpectSameOutcome(3, 40);
  ExpectSameOutcome(3, 41);
  ExpectSameOutcome(2, 63);
  ExpectSameOutcome(2, 64);
  ExpectSameOutcome(2, -64);
  ExpectSameOutcome(2, -65);
  ExpectSameOutcome(0.5, 64);
  ExpectSameOutcome(std::nextafter(2.0, 3.0), 64);
  ExpectSameOutcome(std::nextafter(2.0, 1.0), -64);
}

std::vector<double> GridOperands() {
  std::vector<double> values{0.0, -0.0, 0.5, -0.25, 1.0 / 3.0, 1e300, -1e300, 1e-300};
  for (int i = -30; i <= 30; ++i) values.push_back(i);
  for (int e : {26, 27, 52, 53, 54, 62, 63, 64}) {
    const double p = std::ldexp(1.0, e);
    for (double v : {p - 1, p, p + 2, -p + 1, -p}) values.push_back(v);
  }
  values.push_back(94906265.0);  // its square lies just above 2^53
  values.push_back(94906266.0);
  return values;
}

// Whole operands near 2^53 and 2^64, where plain double arithmetic stops being
// exact, against the integer reference and, on x86-64, the x87 format.
TEST(ArithmeticRoute, AgreesWithTheReferenceOverAGrid) {
  using namespace reference;
  const bool x87 = HasX87Format();
  for (const Op op : {Op::Add, Op::Subtract, Op::Multiply, Op::Divide}) {
    for (const double a : GridOperands()) {
      for (const double b : GridOperands()) {
        const reference::Outcome got = RunOperation(op, a, b);
        EXPECT_EQ(got, Reference(op, a, b)) << Operands(op, a, b) << ": " << Describe(got);
        if (x87) {
          EXPECT_EQ(got, RunX87(op, a, b)) << "x87 " << Operands(op, a, b) << ": " << Describe(got);
        }
      }
    }
  }
}

TEST(ArithmeticRoute, WholeRootShortcutAgreesWithTheExtendedRoot) {
  std::vector<double> values = GridOperands();
  for (double n = 0; n <= 4100; ++n) values.push_back(n);
  for (double r : {94906265.0, 67108864.0, 67108863.0}) {
    for (double d = -2; d <= 2; ++d) values.push_back(r * r + d);
  }
  for (double v : values) {
    double shortcut = 0, extended = 0;
    const FaultCode fault = SquareRoot(v, shortcut);
    ASSERT_EQ(fault, SquareRootInExtended(v, extended)) << v;
    if (fault == fault::kNone) {
      EXPECT_EQ(std::memcmp(&shortcut, &extended, sizeof shortcut), 0) << v;
    }
  }
}

}  // namespace
}  // namespace velta
