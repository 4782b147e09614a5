#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "ExtendedReference.h"
#include "runtime/numeric/Numeric.h"
#include "runtime/numeric/RememberedPowers.h"

namespace velta {
namespace {

using test::BitLength;
using test::Hex;
using test::u128;

// ---------------------------------------------------------------------------
// The five operators

struct ArithmeticCase {
  char op;
  double a;
  double b;
  double expected;  // ignored when a fault is expected
  FaultCode fault;
};

FaultCode Apply(char op, double a, double b, double& out) {
  switch (op) {
    case '+':
      return Add(a, b, out);
    case '-':
      return Subtract(a, b, out);
    case '*':
      return Multiply(a, b, out);
    case '/':
      return Divide(a, b, out);
  }
  return fault::kNone;
}

TEST(ArithmeticTest, ResultsAndFaults) {
  const ArithmeticCase cases[] = {
      {'/', 0.0, 0.0, 0, fault::kOverflow},  // invalid, not a division by zero
      {'/', 4.0, 0.0, 0, fault::kDivisionByZero},
      {'/', -4.0, 0.0, 0, fault::kDivisionByZero},
      {'/', 4.0, -0.0, 0, fault::kDivisionByZero},
      {'/', -0.0, 0.0, 0, fault::kOverflow},
      {'/', 0.0, 4.0, 0.0, fault::kNone},
      {'/', 4.0, 4.0, 1.0, fault::kNone},
      {'/', 1.0, 3.0, 1.0 / 3.0, fault::kNone},
      {'/', 1e308, 1e-10, 0, fault::kOverflow},
      {'/', 1e-308, 1e10, 1e-318, fault::kNone},  // a denormal is no fault
      {'+', DBL_MAX, DBL_MAX, 0, fault::kOverflow},
      {'+', DBL_MAX, 0x1p969, DBL_MAX, fault::kNone},  // below half an ulp: rounds back
      {'+', DBL_MAX, 0x1p970, 0, fault::kOverflow},  // the tie goes up to infinity
      {'-', -DBL_MAX, DBL_MAX, 0, fault::kOverflow},
      {'-', 4.0, 4.0, 0.0, fault::kNone},
      {'*', 1e200, 1e200, 0, fault::kOverflow},
      {'*', 1e-200, 1e-200, 0.0, fault::kNone},
      {'*', -1e-200, 1e-200, -0.0, fault::kNone},  // a negative result too small keeps its sign
      {'*', 17.0, 32000.0, 544000.0, fault::kNone},
  };
  for (const ArithmeticCase& c : cases) {
    SCOPED_TRACE(std::string(1, c.op) + " " + Hex(c.a) + " " + Hex(c.b));
    double out = 12345.0;
    EXPECT_EQ(Apply(c.op, c.a, c.b, out), c.fault);
    if (c.fault == fault::kNone) {
      EXPECT_EQ(Hex(out), Hex(c.expected));
    } else {
      EXPECT_EQ(out, 12345.0) << "a faulting operation must not store";
    }
  }
}

// The exact value rounded straight to double, and rounded to a 64-bit
// significand first.
struct DoubleRounding {
  double once;
  double twice;
};

DoubleRounding RoundBothWays(const reference::Exact& x) {
  return {DoubleOfBits(reference::RoundOnce(x).bits), DoubleOfBits(reference::RoundTwice(x).bits)};
}

// Each operator has operands whose exact result rounds differently once than
// twice; the operators must give the twice-rounded result.
TEST(ArithmeticTest, RoundsToExtendedThenToDouble) {
  struct Found {
    double a = 0, b = 0;
    DoubleRounding r{};
    bool any = false;
  };
  Found add, multiply, divide;
  reference::Lcg lcg;
  for (int i = 0; i < 2000000 && !(add.any && multiply.any && divide.any); ++i) {
    const std::uint64_t ma = lcg.Significand();
    const std::uint64_t mb = lcg.Significand();
    const double a = std::ldexp(static_cast<double>(ma), -52);  // in [1, 2)
    const double b = std::ldexp(static_cast<double>(mb), -52);
    if (!add.any) {
      // a + b * 2^-s, s from 12 to 51: the exact sum has 65 to 104 bits.
      const double bScaled = std::ldexp(b, -(12 + static_cast<int>(lcg.Next() % 40)));
      const DoubleRounding r = RoundBothWays(reference::ExactSum(a, bScaled));
      if (r.once != r.twice) add = {a, bScaled, r, true};
    }
    if (!multiply.any) {
      const DoubleRounding r = RoundBothWays(reference::ExactProduct(a, b));
      if (r.once != r.twice) multiply = {a, b, r, true};
    }
    if (!divide.any) {
      const DoubleRounding r = RoundBothWays(reference::ExactQuotient(a, b));
      if (r.once != r.twice) divide = {a, b, r, true};
    }
  }
  ASSERT_TRUE(add.any && multiply.any && divide.any);

  struct Check {
    const char* name;
    FaultCode (*operation)(double, double, double&);
    double a, b, expected;
  };
  // The same operands scaled to whole numbers round alike: whole operands are
  // no reason to skip the extended step once the result reaches 2^53.
  const int addShift = -std::ilogb(add.b) + 52;
  const Check checks[] = {
      {"+", Add, add.a, add.b, add.r.twice},
      {"- of the negated", Subtract, add.a, -add.b, add.r.twice},
      {"*", Multiply, multiply.a, multiply.b, multiply.r.twice},
      {"/", Divide, divide.a, divide.b, divide.r.twice},
      {"whole +", Add, std::ldexp(add.a, addShift), std::ldexp(add.b, addShift),
       std::ldexp(add.r.twice, addShift)},
      {"whole *", Multiply, std::ldexp(multiply.a, 52), std::ldexp(multiply.b, 52),
       std::ldexp(multiply.r.twice, 104)},
      {"whole /", Divide, std::ldexp(divide.a, 52), std::ldexp(divide.b, 52), divide.r.twice},
  };
  for (const Check& c : checks) {
    SCOPED_TRACE(std::string(c.name) + " " + Hex(c.a) + " " + Hex(c.b));
    ASSERT_NE(c.expected, 0.0);
    double out = 0;
    ASSERT_EQ(c.operation(c.a, c.b, out), fault::kNone);
    EXPECT_EQ(Hex(out), Hex(c.expected));
  }
}

// A fixed instance of the same: 1 + (2^-53 + 2^-65) lands a quarter of an
// extended ulp above the double midpoint 1 + 2^-53, which then ties to even.
TEST(ArithmeticTest, AdditionTieCreatedByTheExtendedStep) {
  double out = 0;
  ASSERT_EQ(Add(1.0, 0x1p-53 + 0x1p-65, out), fault::kNone);
  EXPECT_EQ(Hex(out), Hex(1.0));
  ASSERT_EQ(Subtract(1.0, -(0x1p-53 + 0x1p-65), out), fault::kNone);
  EXPECT_EQ(Hex(out), Hex(1.0));
}

// ---------------------------------------------------------------------------
// Power

struct PowerCase {
  const char* name;
  double x;
  double y;
  double expected;  // ignored when a fault is expected
  FaultCode fault;
};

TEST(PowerTest, Cases) {
  constexpr double kNoValue = 0;  // rows that fault have none
  const PowerCase cases[] = {
      // Base +0.
      {"0^0", 0.0, 0.0, 1.0, fault::kNone},
      {"0^4", 0.0, 4.0, 0.0, fault::kNone},
      {"0^0.5", 0.0, 0.5, 0.0, fault::kNone},
      {"0^-5", 0.0, -5.0, kNoValue, fault::kIllegalFunctionCall},
      {"0^-0", 0.0, -0.0, kNoValue, fault::kIllegalFunctionCall},
      {"0^-0.5", 0.0, -0.5, kNoValue, fault::kIllegalFunctionCall},
      // Base -0: sign bit set, whole exponents only, then t is minus or plus infinity.
      {"(-0)^0", -0.0, 0.0, 1.0, fault::kNone},
      {"(-0)^-0", -0.0, -0.0, 1.0, fault::kNone},
      {"(-0)^4", -0.0, 4.0, 0.0, fault::kNone},
      {"(-0)^3", -0.0, 3.0, 0.0, fault::kNone},  // +0 although the exponent is odd
      {"(-0)^-5", -0.0, -5.0, kNoValue, fault::kOverflow},
      {"(-0)^-4", -0.0, -4.0, kNoValue, fault::kOverflow},
      {"(-0)^0.5", -0.0, 0.5, kNoValue, fault::kIllegalFunctionCall},
      {"(-0)^1.5", -0.0, 1.5, kNoValue, fault::kIllegalFunctionCall},
      // Negative bases.
      {"(-5)^2", -5.0, 2.0, 25.0, fault::kNone},
      {"(-5)^3", -5.0, 3.0, -125.0, fault::kNone},
      {"(-5)^0", -5.0, 0.0, 1.0, fault::kNone},
      {"(-5)^-0", -5.0, -0.0, 1.0, fault::kNone},
      {"(-2)^-1", -2.0, -1.0, -0.5, fault::kNone},
      {"(-5)^0.25", -5.0, 0.25, kNoValue, fault::kIllegalFunctionCall},
      {"(-5)^0.5", -5.0, 0.5, kNoValue, fault::kIllegalFunctionCall},
      {"(-5)^-0.5", -5.0, -0.5, kNoValue, fault::kIllegalFunctionCall},
      {"(-5)^2.5", -5.0, 2.5, kNoValue, fault::kIllegalFunctionCall},
      {"(-2)^2^64", -2.0, 0x1p64, kNoValue, fault::kIllegalFunctionCall},
      {"(-1)^2^64", -1.0, 0x1p64, kNoValue, fault::kIllegalFunctionCall},
      {"(-1)^-2^64", -1.0, -0x1p64, kNoValue, fault::kIllegalFunctionCall},
      {"(-1)^2^63", -1.0, 0x1p63, 1.0, fault::kNone},
      {"(-1)^(2^53-1)", -1.0, 0x1p53 - 1, -1.0, fault::kNone},
      {"(-2)^2^63", -2.0, 0x1p63, kNoValue, fault::kOverflow},
      // Negative results too small for a double: -0 from the store, +0 once |t| >= 16384.
      {"(-2)^-1073", -2.0, -1073.0, -0x1p-1073, fault::kNone},
      {"(-2)^-1075", -2.0, -1075.0, -0.0, fault::kNone},
      {"(-2)^-16383", -2.0, -16383.0, -0.0, fault::kNone},
      {"(-2)^-16385", -2.0, -16385.0, 0.0, fault::kNone},
      {"(-2)^-20000", -2.0, -20000.0, 0.0, fault::kNone},
      {"(-2)^-20001", -2.0, -20001.0, 0.0, fault::kNone},
      // Positive bases.
      {"4^0.5", 4.0, 0.5, 2.0, fault::kNone},
      {"8^1", 8.0, 1.0, 8.0, fault::kNone},
      {"24^2", 24.0, 2.0, 576.0, fault::kNone},
      {"4^-5", 4.0, -5.0, 0.0009765625, fault::kNone},
      {"4^-4", 4.0, -4.0, 0.00390625, fault::kNone},
      {"4^2", 4.0, 2.0, 16.0, fault::kNone},
      {"4^16384", 4.0, 16384.0, kNoValue, fault::kOverflow},  // t = 32768
      {"2^16384", 2.0, 16384.0, kNoValue, fault::kOverflow},
      {"4^-16384", 4.0, -16384.0, 0.0, fault::kNone},
      {"2^1024", 2.0, 1024.0, kNoValue, fault::kOverflow},  // fits extended, not double
      {"2^1023", 2.0, 1023.0, 0x1p1023, fault::kNone},
      {"2^-1074", 2.0, -1074.0, 0x1p-1074, fault::kNone},
      {"2^-1075", 2.0, -1075.0, 0.0, fault::kNone},  // the tie rounds to even zero
      {"2^-2000", 2.0, -2000.0, 0.0, fault::kNone},
      // One to any power: t is 0.
      {"1^0", 1.0, 0.0, 1.0, fault::kNone},
      {"1^-5", 1.0, -5.0, 1.0, fault::kNone},
      {"1^0.5", 1.0, 0.5, 1.0, fault::kNone},
      {"1^1e300", 1.0, 1e300, 1.0, fault::kNone},
      {"1^-1e300", 1.0, -1e300, 1.0, fault::kNone},
      {"1^2^64", 1.0, 0x1p64, 1.0, fault::kNone},
      {"1^denormal", 1.0, 0x1p-1074, 1.0, fault::kNone},
      // |t| below the smallest normal extended number.
      {"2^denormal", 2.0, 0x1p-1074, 1.0, fault::kNone},
  };
  for (const PowerCase& c : cases) {
    SCOPED_TRACE(c.name);
    double out = 12345.0;
    EXPECT_EQ(PowerStored(c.x, c.y, out), c.fault);
    if (c.fault == fault::kNone) {
      EXPECT_EQ(Hex(out), Hex(c.expected));
    }
  }
}

// The power itself completes in extended; only the store into a double overflows.
TEST(PowerTest, OverflowOnStoring) {
  double base = 0;
  ASSERT_EQ(PowerStored(24.0, 24.0, base), fault::kNone);
  // 24^24 = 2^72 * 3^24 is a double; the power's last bits are its own, so allow an ulp.
  const double exact = std::ldexp(282429536481.0, 72);
  EXPECT_LE(std::fabs(base - exact), exact * 0x1p-52);
  EXPECT_TRUE(IsWhole(base));

  Extended result;
  ASSERT_EQ(Power(base, 24.0, result), fault::kNone);
  EXPECT_EQ(result.exponent + 63, 2640);  // (1.3e33)^24 is about 2^2640.9
  double out = 12345.0;
  EXPECT_EQ(StoreDouble(result, out), fault::kOverflow);
  EXPECT_EQ(out, 12345.0);
}

// Exact q-th root of b for q = 1, 2 or 4, or 0 when there is none.
std::uint64_t IntegerRoot(std::uint64_t b, int q) {
  for (std::uint64_t r = 1; r <= b; ++r) {
    u128 p = 1;
    for (int i = 0; i < q; ++i) p *= r;
    if (p == b) return r;
    if (p > b) break;
  }
  return 0;
}

bool IsPowerOfTwo(u128 n) { return n != 0 && (n & (n - 1)) == 0; }

// Whenever x^y is a double and |y * log2|x|| < 64, the result is that double.
// The exact value is r^p with r the q-th root of |x| and y = p/q; |t| < 64 is
// the same as r^|p| < 2^64.
TEST(PowerTest, ExactWheneverTheValueIsADouble) {
  int checked = 0;
  for (std::uint64_t b = 2; b <= 30; ++b) {
    for (int q : {1, 2, 4}) {
      const std::uint64_t r = IntegerRoot(b, q);
      if (r == 0) continue;
      for (int p = -64 * q; p <= 64 * q; ++p) {
        if (q > 1 && p % q == 0) continue;  // whole exponents are the q = 1 pass
        u128 n = 1;
        bool small = true;
        for (int i = 0; i < std::abs(p) && small; ++i) {
          n *= r;
          small = n < (u128{1} << 64);
        }
        if (!small) continue;
        double magnitude;
        if (p >= 0) {
          u128 odd = n;
          while ((odd & 1) == 0) odd >>= 1;
          if (odd >= (u128{1} << 53)) continue;  // not a double
          magnitude = static_cast<double>(static_cast<std::uint64_t>(n));
        } else {
          if (!IsPowerOfTwo(n)) continue;  // 1 / n is not a double
          magnitude = std::ldexp(1.0, -(BitLength(n) - 1));
        }
        const double y = static_cast<double>(p) / q;
        for (int sign : {1, -1}) {
          if (sign < 0 && q > 1) continue;  // a negative base takes whole exponents only
          const double x = sign * static_cast<double>(b);
          const double expected = (sign < 0 && p % 2 != 0) ? -magnitude : magnitude;
          double out = 0;
          ASSERT_EQ(PowerStored(x, y, out), fault::kNone) << x << " ^ " << y;
          EXPECT_EQ(Hex(out), Hex(expected)) << x << " ^ " << y;
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 0);
}

// A power of two raised to an exponent that makes y * log2(x) whole is that
// power of two exactly, over the whole range of doubles, denormals included.
TEST(PowerTest, PowersOfTwoStayExact) {
  for (int k : {-4, -3, -2, -1, 1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20}) {
    const double x = std::ldexp(1.0, k);
    for (int t = -1074; t <= 1023; ++t) {
      const double y = static_cast<double>(t) / k;
      if (std::fma(y, k, -t) != 0) continue;  // t/k is no double
      double out = 0;
      ASSERT_EQ(PowerStored(x, y, out), fault::kNone) << x << " ^ " << y;
      ASSERT_EQ(Hex(out), Hex(std::ldexp(1.0, t))) << x << " ^ " << y;
      if (k > 0 && y == std::floor(y)) {
        const bool odd = std::fmod(std::fabs(y), 2.0) == 1.0;
        ASSERT_EQ(PowerStored(-x, y, out), fault::kNone) << -x << " ^ " << y;
        ASSERT_EQ(Hex(out), Hex(odd ? -std::ldexp(1.0, t) : std::ldexp(1.0, t))) << -x << " ^ " << y;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Conversions, whole numbers, square root

TEST(ConversionTest, Integer16RoundsHalfToEvenThenChecksTheRange) {
  struct Case {
    double v;
    std::int16_t expected;
    FaultCode fault;
  };
  const Case cases[] = {
      {32767.4, 32767, fault::kNone},   {32767.5, 0, fault::kOverflow},  {32768.0, 0, fault::kOverflow},
      {-32768.5, -32768, fault::kNone}, {-32768.6, 0, fault::kOverflow}, {-32769.0, 0, fault::kOverflow},
      {2.5, 2, fault::kNone},           {3.5, 4, fault::kNone},          {-2.5, -2, fault::kNone},
      {-3.5, -4, fault::kNone},         {0.5, 0, fault::kNone},          {2.4999999, 2, fault::kNone},
      {-0.0, 0, fault::kNone},          {1e300, 0, fault::kOverflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.v));
    std::int16_t out = 111;
    EXPECT_EQ(ToInteger16(c.v, out), c.fault);
    if (c.fault == fault::kNone) {
      EXPECT_EQ(out, c.expected);
    }
  }
}

TEST(ConversionTest, Integer32RoundsHalfToEvenThenChecksTheRange) {
  struct Case {
    double v;
    std::int32_t expected;
    FaultCode fault;
  };
  const Case cases[] = {
      {2147483647.0, 2147483647, fault::kNone},
      {2147483647.4, 2147483647, fault::kNone},
      {2147483647.5, 0, fault::kOverflow},  // rounds to the even 2^31
      {2147483648.0, 0, fault::kOverflow},
      {-2147483648.0, INT32_MIN, fault::kNone},
      {-2147483648.5, INT32_MIN, fault::kNone},
      {-2147483649.0, 0, fault::kOverflow},
      {2.5, 2, fault::kNone},
      {-2.5, -2, fault::kNone},
      {4294967296.0, 0, fault::kOverflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.v));
    std::int32_t out = 111;
    EXPECT_EQ(ToInteger32(c.v, out), c.fault);
    if (c.fault == fault::kNone) {
      EXPECT_EQ(out, c.expected);
    }
  }
}

// The whole-number test rests on floor: exact, toward minus infinity, -0 kept.
TEST(WholeNumberTest, FloorAndIsWhole) {
  struct Case {
    double v;
    double floor;
    bool whole;
  };
  const Case cases[] = {
      {7.0, 7.0, true},
      {std::nextafter(7.0, 0.0), 6.0, false},
      {std::nextafter(7.0, 8.0), 7.0, false},
      {2.5, 2.0, false},
      {-2.5, -3.0, false},
      {-0.0, -0.0, true},
      {0.0, 0.0, true},
      {-7.0, -7.0, true},
      {0x1p51 + 0.5, 0x1p51, false},
      {0x1p52 + 1, 0x1p52 + 1, true},
      {0x1p53 + 2, 0x1p53 + 2, true},
      {std::ldexp(282429536481.0, 72), std::ldexp(282429536481.0, 72), true},  // 24^24
      {0x1p-1074, 0.0, false},
      {-0x1p-1074, -1.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.v));
    EXPECT_EQ(Hex(std::floor(c.v)), Hex(c.floor));
    EXPECT_EQ(IsWhole(c.v), c.whole);
  }
}

TEST(SquareRootTest, RootsAndFaults) {
  struct Case {
    double v;
    double expected;
    FaultCode fault;
  };
  const Case cases[] = {
      {4.0, 2.0, fault::kNone},
      {-4.0, 0, fault::kIllegalFunctionCall},
      {-0x1p-1074, 0, fault::kIllegalFunctionCall},
      {-0.0, -0.0, fault::kNone},
      {0.0, 0.0, fault::kNone},
      {2.0, 1.4142135623730951, fault::kNone},
      {576.0, 24.0, fault::kNone},
      // Whole numbers whose root, rounded to a 64-bit significand, lands on a
      // double midpoint: the tie then goes to even, one ulp from the root
      // rounded straight to double (0x1.8ac40868f92c1p+5, 0x1.5dd9328b5f521p+26).
      {2435.0, 0x1.8ac40868f92c2p+5, fault::kNone},
      {8410846290756224.0, 0x1.5dd9328b5f520p+26, fault::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.v));
    double out = 12345.0;
    EXPECT_EQ(SquareRoot(c.v, out), c.fault);
    if (c.fault == fault::kNone) {
      EXPECT_EQ(Hex(out), Hex(c.expected));
    } else {
      EXPECT_EQ(out, 12345.0);
    }
  }
}

// ---------------------------------------------------------------------------
// Numerals

struct NumeralCase {
  std::string_view text;
  double expected;  // ignored when a fault is expected
  FaultCode fault;
  std::size_t consumed;  // bytes that belong to the numeral; npos: not checked
};

constexpr std::size_t kAny = std::string_view::npos;

TEST(ReadNumeralTest, Values) {
  const NumeralCase cases[] = {
      {"4", 4.0, fault::kNone, 1},
      {"44", 44.0, fault::kNone, 2},
      {"4\t4", 44.0, fault::kNone, 3},  // blanks inside a decimal numeral are ignored
      {"4 4", 44.0, fault::kNone, 3},
      {"4\n4", 44.0, fault::kNone, 3},
      {"4\r4", 44.0, fault::kNone, 3},
      {"4D2", 400.0, fault::kNone, 3},
      {"4d2", 400.0, fault::kNone, 3},
      {"1E2", 100.0, fault::kNone, 3},
      {"1e+2", 100.0, fault::kNone, 4},
      {"1E-2", 0.01, fault::kNone, 4},
      {"4E", 4.0, fault::kNone, 1},  // E not followed by a sign or digit ends the numeral
      {"4EX", 4.0, fault::kNone, 1},
      {"25E ", 25.0, fault::kNone, 2},  // nor by blanks alone
      {"25E 0", 25.0, fault::kNone, 5},  // blanks after the exponent letter are ignored too
      {"25 E 0", 25.0, fault::kNone, 6},
      {"25E\t0", 25.0, fault::kNone, 5},
      {"2.4E 1", 24.0, fault::kNone, 6},
      {"4E\t\t\t44", 4e44, fault::kNone, 7},
      {"2.5D \r\n- \t1", 0.25, fault::kNone, 11},
      {"25E+ 0", 25.0, fault::kNone, 6},
      {"25E+", 25.0, fault::kNone, 4},  // a sign without digits: exponent 0
      {"4A", 4.0, fault::kNone, 1},
      {"4!", 4.0, fault::kNone, 1},
      {"2.5", 2.5, fault::kNone, 3},
      {".5", 0.5, fault::kNone, 2},
      {"5.", 5.0, fault::kNone, 2},
      {"1.2.3", 1.2, fault::kNone, 3},
      {"-5", -5.0, fault::kNone, 2},
      {"+5", 5.0, fault::kNone, 2},
      {"&H64", 100.0, fault::kNone, 4},
      {"&h64", 100.0, fault::kNone, 4},
      {"&HFFFF", 65535.0, fault::kNone, 6},
      {"&O17", 15.0, fault::kNone, 4},
      {"&17", 15.0, fault::kNone, 3},
      {"&178", 15.0, fault::kNone, 3},  // 8 is no octal digit
      {"&HFFFFFFFFFFFFFFFF", 0x1p64, fault::kNone, 18},  // unsigned, rounded to double
      {"&H20000000000001", 0x1p53, fault::kNone, 16},  // 2^53 + 1 ties to even
      {"&H20000000000003", 0x1p53 + 4, fault::kNone, 16},
      {"1E400", 0, fault::kOverflow, kAny},
      {"-1E400", 0, fault::kOverflow, kAny},
      {"1E-50", 1e-50, fault::kNone, 5},
      {"1E-320", 1e-320, fault::kNone, 6},  // a denormal
      {"1E-400", 0.0, fault::kNone, 6},  // below every denormal: zero, no fault
      {"0E999999", 0.0, fault::kNone, kAny},
      {"4503599627370497", 4503599627370497.0, fault::kNone, 16},  // 2^52 + 1
      {"9007199254740991", 9007199254740991.0, fault::kNone, 16},  // 2^53 - 1
      {"1234567890123456", 1234567890123456.0, fault::kNone, 16},
      {"000000000000000000000000000044", 44.0, fault::kNone, 30},
      {"  \t4", 4.0, fault::kNone, 4},  // leading blanks skipped
      {"\n 44", 44.0, fault::kNone, 4},
      {"\r4", 0.0, fault::kNone, 0},  // a CR is a blank only once the numeral has begun
      {"-\r4", -4.0, fault::kNone, 3},
      {"", 0.0, fault::kNone, kAny},
      {"abc", 0.0, fault::kNone, 0},
      {"100abc", 100.0, fault::kNone, 3},
  };
  for (const NumeralCase& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    double value = 12345.0;
    std::size_t consumed = 999;
    EXPECT_EQ(ReadNumeral(c.text.data(), c.text.size(), value, &consumed), c.fault);
    if (c.fault != fault::kNone) continue;
    EXPECT_EQ(Hex(value), Hex(c.expected));
    if (c.consumed != kAny) {
      EXPECT_EQ(consumed, c.consumed);
    }
  }
}

// Radix numerals beyond the double range fault like decimal ones.
TEST(ReadNumeralTest, RadixOverflow) {
  const std::string ones = "&H" + std::string(256, 'F');  // 2^1024 - 1 rounds to 2^1024
  double value = 0;
  EXPECT_EQ(ReadNumeral(ones.data(), ones.size(), value), fault::kOverflow);
  const std::string big = "&H1" + std::string(256, '0');
  EXPECT_EQ(ReadNumeral(big.data(), big.size(), value), fault::kOverflow);
  const std::string top = "&H" + std::string(13, 'F') + "8" + std::string(242, '0');
  ASSERT_EQ(ReadNumeral(top.data(), top.size(), value), fault::kNone);
  EXPECT_EQ(Hex(value), Hex(DBL_MAX));
}

}  // namespace
}  // namespace velta
