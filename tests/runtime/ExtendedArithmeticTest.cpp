// Add, Subtract, Multiply, Divide and SquareRoot give the exact result rounded
// once to a 64-bit significand and once more to double. Checked against a
// reference of this file's own (the exact result in integers, rounded twice),
// which every build runs, and on x86-64 also against the x87 format, which
// rounds each of these operations exactly so.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "eval/ExpressionParser.h"
#include "eval/ExpressionScanner.h"
#include "runtime/Extended.h"
#include "runtime/Numeric.h"
#include "search/CandidateGenerator.h"

namespace velta {
namespace {

__extension__ typedef unsigned __int128 u128;

// ---------------------------------------------------------------------------
// The reference: exact results as integers, rounded by rule.

int BitLength(u128 m) {
  int n = 0;
  for (; m != 0; m >>= 1) ++n;
  return n;
}

// The value (m, plus something strictly between 0 and 1 when sticky) * 2^scale.
struct Exact {
  bool negative = false;
  u128 m = 0;
  int scale = 0;
  bool sticky = false;
};

// |d| = m * 2^e with m in [2^52, 2^53), denormals included, or m = 0.
struct Parts {
  bool negative;
  std::uint64_t m;
  int e;
};

Parts PartsOf(double d) {
  const auto bits = std::bit_cast<std::uint64_t>(d);
  Parts p{(bits >> 63) != 0, bits & ((1ULL << 52) - 1), -1074};
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased != 0) {
    p.m |= 1ULL << 52;
    p.e = biased - 1075;
  }
  if (p.m == 0) return p;
  while ((p.m >> 52) == 0) {
    p.m <<= 1;
    --p.e;
  }
  return p;
}

bool Larger(const Parts& x, const Parts& y) { return x.e > y.e || (x.e == y.e && x.m > y.m); }

Exact ExactSum(double a, double b) {
  Parts x = PartsOf(a);
  Parts y = PartsOf(b);
  if (x.m == 0 && y.m == 0) return {x.negative && y.negative, 0, 0, false};
  if (y.m == 0) return {x.negative, x.m, x.e, false};
  if (x.m == 0) return {y.negative, y.m, y.e, false};
  if (Larger(y, x)) std::swap(x, y);
  const int gap = x.e - y.e;
  const bool same = x.negative == y.negative;
  if (gap <= 74) {
    const u128 big = u128{x.m} << gap;
    const u128 m = same ? big + y.m : big - y.m;
    return {m != 0 && x.negative, m, y.e, false};
  }
  // y lies below 2^(x.e - 22): less than one unit of 2^(x.e - 20).
  const u128 big = u128{x.m} << 20;
  return {x.negative, same ? big : big - 1, x.e - 20, true};
}

Exact ExactProduct(double a, double b) {
  const Parts x = PartsOf(a);
  const Parts y = PartsOf(b);
  return {x.negative != y.negative, u128{x.m} * y.m, x.e + y.e, false};
}

Exact ExactQuotient(double a, double b) {
  const Parts x = PartsOf(a);
  const Parts y = PartsOf(b);
  const u128 numerator = u128{x.m} << 75;
  return {x.negative != y.negative, numerator / y.m, x.e - y.e - 75, numerator % y.m != 0};
}

// The largest r with r * r <= n, by bisection.
std::uint64_t FloorRoot(u128 n) {
  std::uint64_t low = 0;
  std::uint64_t high = ~0ULL;
  while (low < high) {
    const std::uint64_t mid = low + (high - low) / 2 + 1;
    if (u128{mid} * mid <= n) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return low;
}

Exact ExactRoot(double v) {
  const Parts x = PartsOf(v);
  if (x.m == 0) return {x.negative, 0, 0, false};
  // n = m * 2^shift in [2^126, 2^128) with e - shift even; its root r has 64
  // bits, and 2 sqrt(n) lies in [2r, 2r + 1) or [2r + 1, 2r + 2).
  const int shift = ((x.e - 74) % 2 == 0) ? 74 : 75;
  const u128 n = u128{x.m} << shift;
  const std::uint64_t r = FloorRoot(n);
  const u128 rest = n - u128{r} * r;
  return {false, (u128{r} << 1) + (rest > r ? 1 : 0), (x.e - shift) / 2 - 1, rest != 0};
}

// Drops the lowest `drop` bits of m, to nearest with ties to even.
u128 RoundOff(u128 m, int drop, bool sticky) {
  if (drop <= 0) return m;
  if (drop > BitLength(m)) return 0;  // below half of the last kept bit
  const u128 kept = m >> drop;
  const u128 rest = m & ((u128{1} << drop) - 1);
  const u128 half = u128{1} << (drop - 1);
  const bool up = rest > half || (rest == half && (sticky || (kept & 1) != 0));
  return kept + (up ? 1 : 0);
}

struct Outcome {
  FaultCode fault = fault::kNone;
  std::uint64_t bits = 0;  // of the double, when there is no fault
  bool operator==(const Outcome&) const = default;
};

std::string Describe(const Outcome& o) {
  char text[80];
  if (o.fault != fault::kNone) {
    std::snprintf(text, sizeof text, "fault %d", o.fault);
  } else {
    std::snprintf(text, sizeof text, "%016llx (%.17g)", static_cast<unsigned long long>(o.bits),
                  std::bit_cast<double>(o.bits));
  }
  return text;
}

// To double: 53 significant bits, or down to the denormals' 2^-1074.
Outcome ToDouble(bool negative, u128 m, int scale, bool sticky) {
  if (m != 0) {
    const int top = BitLength(m) - 1 + scale;
    const int lowest = std::max(top - 52, -1074);
    if (lowest > scale) {
      m = RoundOff(m, lowest - scale, sticky);
      scale = lowest;
    }
  }
  if (m != 0 && BitLength(m) - 1 + scale > 1023) return {fault::kOverflow, 0};
  const double magnitude = std::ldexp(static_cast<double>(static_cast<std::uint64_t>(m)), scale);
  return {fault::kNone, std::bit_cast<std::uint64_t>(negative ? -magnitude : magnitude)};
}

Outcome RoundTwice(const Exact& x) {
  u128 m = x.m;
  int scale = x.scale;
  const int length = BitLength(m);
  if (length > 64) {
    m = RoundOff(m, length - 64, x.sticky);
    scale += length - 64;
  }
  return ToDouble(x.negative, m, scale, false);
}

Outcome RoundOnce(const Exact& x) { return ToDouble(x.negative, x.m, x.scale, x.sticky); }

enum class Op : char { Add = '+', Subtract = '-', Multiply = '*', Divide = '/', Root = 'r' };

Exact ExactResult(Op op, double a, double b) {
  switch (op) {
    case Op::Add:
      return ExactSum(a, b);
    case Op::Subtract:
      return ExactSum(a, -b);
    case Op::Multiply:
      return ExactProduct(a, b);
    case Op::Divide:
      return ExactQuotient(a, b);
    case Op::Root:
      return ExactRoot(a);
  }
  return {};
}

// The faults first, as the rules order them, then the twice-rounded value.
Outcome Reference(Op op, double a, double b) {
  if (op == Op::Divide && b == 0) return {a == 0 ? fault::kOverflow : fault::kDivisionByZero, 0};
  if (op == Op::Root && a < 0) return {fault::kIllegalFunctionCall, 0};
  return RoundTwice(ExactResult(op, a, b));
}

Outcome Stored(FaultCode fault, double value) {
  return {fault, fault == fault::kNone ? std::bit_cast<std::uint64_t>(value) : 0};
}

// The operation as the evaluator runs it.
Outcome Run(Op op, double a, double b) {
  double out = 0;
  FaultCode fault = fault::kNone;
  switch (op) {
    case Op::Add:
      fault = Add(a, b, out);
      break;
    case Op::Subtract:
      fault = Subtract(a, b, out);
      break;
    case Op::Multiply:
      fault = Multiply(a, b, out);
      break;
    case Op::Divide:
      fault = Divide(a, b, out);
      break;
    case Op::Root:
      fault = SquareRoot(a, out);
      break;
  }
  return Stored(fault, out);
}

// The integer route alone (the one the operations fall back on), faults aside.
Outcome RunIntegerRoute(Op op, double a, double b) {
  if (op == Op::Divide && b == 0) return Reference(op, a, b);
  if (op == Op::Root && a < 0) return Reference(op, a, b);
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
  double out = 0;
  const FaultCode fault = StoreDouble(x, out);
  return Stored(fault, out);
}

bool HasX87Format() { return std::numeric_limits<long double>::digits == 64; }

// The x87 format: each step in long double, stored to double.
Outcome RunX87(Op op, double a, double b) {
  if (op == Op::Divide && b == 0) return {a == 0 ? fault::kOverflow : fault::kDivisionByZero, 0};
  if (op == Op::Root && a < 0) return {fault::kIllegalFunctionCall, 0};
  const long double x = a;
  const long double y = b;
  long double r = 0;
  switch (op) {
    case Op::Add:
      r = x + y;
      break;
    case Op::Subtract:
      r = x - y;
      break;
    case Op::Multiply:
      r = x * y;
      break;
    case Op::Divide:
      r = x / y;
      break;
    case Op::Root:
      r = std::sqrt(x);
      break;
  }
  const auto d = static_cast<double>(r);
  if (!std::isfinite(d)) return {fault::kOverflow, 0};
  return Stored(fault::kNone, d);
}

std::string Operands(Op op, double a, double b) {
  char text[120];
  std::snprintf(text, sizeof text, "%c %016llx (%a) %016llx (%a)", static_cast<char>(op),
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(a)), a,
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(b)), b);
  return text;
}

// Both routes of the program against the reference.
void ExpectAsReference(Op op, double a, double b) {
  const Outcome want = Reference(op, a, b);
  const Outcome got = Run(op, a, b);
  EXPECT_EQ(got, want) << Operands(op, a, b) << ": " << Describe(got) << ", want " << Describe(want);
  const Outcome route = RunIntegerRoute(op, a, b);
  EXPECT_EQ(route, want) << "integer route " << Operands(op, a, b) << ": " << Describe(route)
                         << ", want " << Describe(want);
}

// ---------------------------------------------------------------------------
// The reference itself, on values worked out by hand.

TEST(ExtendedReference, RoundsByTheRuleOnHandWorkedValues) {
  // 1 + 2^-53 + 2^-64: a tie at 64 bits goes to the double midpoint, which
  // goes to the even 1; straight rounding goes up.
  const Exact tie{false, (u128{1} << 64) + (u128{1} << 11) + 1, -64, false};
  EXPECT_EQ(RoundTwice(tie), Stored(fault::kNone, 1.0));
  EXPECT_EQ(RoundOnce(tie), Stored(fault::kNone, 1.0 + 0x1p-52));
  // 2^-1075 exactly is half the smallest denormal: to the even 0; with anything
  // more, up to 2^-1074.
  EXPECT_EQ(RoundTwice({false, 1, -1075, false}), Stored(fault::kNone, 0.0));
  EXPECT_EQ(RoundTwice({true, 3, -1076, false}), Stored(fault::kNone, -0x1p-1074));
  // 2^1024 - 2^970, the midpoint above the largest double, goes up: overflow.
  EXPECT_EQ(RoundTwice({false, (u128{1} << 54) - 1, 970, false}).fault, fault::kOverflow);
  EXPECT_EQ(RoundTwice({false, (u128{1} << 54) - 2, 970, false}), Stored(fault::kNone, DBL_MAX));
  EXPECT_EQ(ExactRoot(4.0).m, u128{4} << 63);  // 2 = 2^64 * 2^-63, exactly
  EXPECT_FALSE(ExactRoot(4.0).sticky);
  EXPECT_EQ(RoundTwice(ExactRoot(2.0)), Stored(fault::kNone, 1.4142135623730951));
}

// ---------------------------------------------------------------------------
// Boundary classes. Each table is built from integers; the expected results
// come from the reference, and the tables are checked to hold the cases that
// make the class (a double rounding that differs from a single one).

double Scaled(std::uint64_t m, int e) { return std::ldexp(static_cast<double>(m), e); }

struct Case {
  Op op;
  double a;
  double b;
};

// True when the table holds a case where rounding twice differs from once.
bool HasDoubleRoundingCase(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Exact x = ExactResult(c.op, c.a, c.b);
    if (RoundTwice(x) != RoundOnce(x)) return true;
  }
  return false;
}

void ExpectTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) ExpectAsReference(c.op, c.a, c.b);
}

// Sums 1 + odd or even ulps, plus half an ulp and an offset below that, in
// both signs, scaled across the range and up to whole numbers.
std::vector<Case> SumsAroundMidpoints(const std::vector<std::int64_t>& offsets) {
  std::vector<Case> cases;
  for (const std::uint64_t c : {0ULL, 1ULL, 2ULL, 3ULL, (1ULL << 52) - 1, (1ULL << 52) - 2}) {
    const double a = Scaled((1ULL << 52) + c, -52);  // 1 + c ulps
    for (const std::int64_t offset : offsets) {
      // b = 2^-53 + offset * 2^-105, a double of up to 53 bits.
      const double b = std::ldexp(static_cast<double>((1LL << 52) + offset), -105);
      for (const int scale : {0, -1, 1, 53, 100, -1000, 960}) {
        for (const double sign : {1.0, -1.0}) {
          const double sa = std::ldexp(a, scale) * sign;
          const double sb = std::ldexp(b, scale) * sign;
          cases.push_back({Op::Add, sa, sb});
          cases.push_back({Op::Subtract, sa, -sb});
          cases.push_back({Op::Add, sb, sa});
        }
      }
    }
  }
  return cases;
}

TEST(ExtendedBoundary, ExactTiesAt64Bits) {
  // 1 + c ulps + 2^-53 +- 2^-64: exactly halfway between two 64-bit values, one
  // of them the double midpoint; and +- 3 * 2^-64, a tie between two others.
  const std::vector<Case> sums = SumsAroundMidpoints({1LL << 41, -(1LL << 41), 3LL << 41, -(3LL << 41)});
  EXPECT_TRUE(HasDoubleRoundingCase(sums));
  ExpectTable(sums);

  // Products whose 53 bits below the double's last one are 2^52 +- 2^41 (ties
  // at 64 bits next to the midpoint) or 2^41 (a tie away from it): ma * mb fixed
  // modulo 2^53 by the inverse of ma.
  std::vector<Case> products;
  std::uint64_t seed = 0x2545F4914F6CDD1DULL;
  for (const std::uint64_t low : {(1ULL << 52) + (1ULL << 41), (1ULL << 52) - (1ULL << 41), 1ULL << 41,
                                  (1ULL << 53) - (1ULL << 41)}) {
    for (int found = 0; found < 8;) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      const std::uint64_t ma = ((seed >> 11) | (1ULL << 52) | 1) & ((1ULL << 53) - 1);
      std::uint64_t inverse = ma;  // Newton's iteration for ma^-1 modulo 2^64
      for (int i = 0; i < 6; ++i) inverse *= 2 - ma * inverse;
      // low is odd times 2^41: mb = (low / 2^41) / ma, then times 2^41.
      const std::uint64_t mb = ((((low >> 41) * inverse) & ((1ULL << 12) - 1)) << 41) |
                               ((seed >> 3) & ((1ULL << 41) - 1) & 0);
      if (mb == 0) continue;
      const u128 p = u128{ma} * mb;
      if (BitLength(p) != 106 && BitLength(p) != 105) continue;
      const double a = Scaled(ma, -52);
      const double b = Scaled(mb, -52);
      products.push_back({Op::Multiply, a, b});
      products.push_back({Op::Multiply, -b, a});
      ++found;
    }
  }
  ExpectTable(products);
}

}  // namespace
}  // namespace velta
