// Values of whole evaluation texts near the rounding boundaries, against results
// derived here exactly: the exact value as a big integer times a power of two,
// rounded once to a 64-bit significand and once more to double, as every step
// of the evaluator is. The tables are built from integers alone, so that the
// expected bits never come from the arithmetic of the machine that runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "eval/ExpressionScanner.h"
#include "runtime/FaultPolicy.h"

namespace velta {
namespace {

__extension__ typedef unsigned __int128 u128;  // GCC's and clang's 128-bit integer

// A whole number of any size, 32 bits a limb, the lowest first.
struct Big {
  std::vector<std::uint32_t> limbs;

  explicit Big(u128 v) {
    for (; v != 0; v >>= 32) limbs.push_back(static_cast<std::uint32_t>(v));
  }
  void MultiplyBy(std::uint64_t factor) {
    u128 carry = 0;
    for (std::uint32_t& limb : limbs) {
      const u128 product = static_cast<u128>(limb) * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    for (; carry != 0; carry >>= 32) limbs.push_back(static_cast<std::uint32_t>(carry));
  }
  int BitLength() const {
    if (limbs.empty()) return 0;
    return 32 * static_cast<int>(limbs.size() - 1) + static_cast<int>(std::bit_width(limbs.back()));
  }
  bool Bit(int i) const {
    const auto limb = static_cast<std::size_t>(i / 32);
    return i >= 0 && limb < limbs.size() && ((limbs[limb] >> (i % 32)) & 1) != 0;
  }
  bool AnyBitBelow(int i) const {
    const auto whole = static_cast<std::size_t>(i / 32);
    for (std::size_t l = 0; l < whole && l < limbs.size(); ++l) {
      if (limbs[l] != 0) return true;
    }
    for (int b = 32 * static_cast<int>(whole); b < i; ++b) {
      if (Bit(b)) return true;
    }
    return false;
  }
  // The bits from i up, as a number (fewer than 64 of them).
  std::uint64_t BitsFrom(int i) const {
    std::uint64_t v = 0;
    for (int b = BitLength() - 1; b >= i; --b) v = v << 1 | (Bit(b) ? 1 : 0);
    return v;
  }
};

// An exact non-negative value: (m + a fraction strictly between 0 and 1 when
// sticky) * 2^scale.
struct Exact {
  Big m{0};
  int scale = 0;
  bool sticky = false;
};

struct Stored {
  bool overflow = false;
  double value = 0;
};

// Keeps the bits of x from `drop` up, to nearest with ties to even; the result
// is whole times 2^(x.scale + drop), and may carry into a 65th bit.
u128 RoundedBits(const Exact& x, int drop) {
  if (drop <= 0) return static_cast<u128>(x.m.BitsFrom(0)) << -drop;
  u128 kept = x.m.BitsFrom(drop);
  const bool half = x.m.Bit(drop - 1);
  const bool below = x.sticky || x.m.AnyBitBelow(drop - 1);
  if (half && (below || (kept & 1) != 0)) ++kept;
  return kept;
}

// Rounds to 64 significant bits and then to double (53 bits, or down to the
// denormals' 2^-1074). The values here stay far inside the 15-bit exponent
// range of the first step.
Stored RoundTwice(const Exact& x, bool negative) {
  if (x.m.BitLength() == 0) return {false, negative ? -0.0 : 0.0};
  const int drop64 = x.m.BitLength() - 64;
  Exact first{Big(RoundedBits(x, drop64)), x.scale + drop64, false};
  const int top = first.scale + first.m.BitLength() - 1;  // exponent of the leading bit
  const int drop53 = std::max(first.m.BitLength() - 53, -1074 - first.scale);
  const auto kept = static_cast<std::uint64_t>(RoundedBits(first, drop53));  // at most 2^53
  const int exponent = first.scale + drop53;
  if (top >= 1024 || static_cast<int>(std::bit_width(kept)) + exponent > 1024) return {true, 0};
  const double magnitude = std::ldexp(static_cast<double>(kept), exponent);
  return {false, negative ? -magnitude : magnitude};
}

// The exact a / b of two whole numbers: 70 quotient bits and whether anything
// remains.
Exact Quotient(std::uint64_t a, std::uint64_t b) {
  u128 quotient = a / b;
  std::uint64_t remainder = a % b;
  int scale = 0;
  while (quotient >> 69 == 0) {
    remainder <<= 1;  // below 2^54, so no bit is lost
    quotient = quotient << 1 | (remainder >= b ? 1 : 0);
    if (remainder >= b) remainder -= b;
    --scale;
  }
  return {Big(quotient), scale, remainder != 0};
}

// The exact square root of a whole number below 2^64: 70 root bits, digit by
// digit, and whether anything remains.
Exact Root(std::uint64_t n) {
  u128 root = 0, remainder = 0;
  int scale = 0;
  for (int pair = 31; root >> 69 == 0; --pair) {
    const unsigned pairBits = pair >= 0 ? static_cast<unsigned>(n >> (2 * pair)) & 3 : 0;
    if (pair < 0) --scale;
    remainder = remainder << 2 | pairBits;
    const u128 trial = root << 2 | 1;
    root <<= 1;
    if (remainder >= trial) {
      remainder -= trial;
      root |= 1;
    }
  }
  return {Big(root), scale, remainder != 0};
}

// base^exponent, exactly.
Exact Power(std::uint64_t base, int exponent) {
  Exact p{Big(1), 0, false};
  for (int i = 0; i < exponent; ++i) p.m.MultiplyBy(base);
  return p;
}

// The product of the whole doubles 1 * 2 * ... * n, each step stored to double.
Stored Factorial(int n) {
  double product = 1;
  for (int k = 1; k <= n; ++k) {
    int e = 0;
    const double fraction = std::frexp(product, &e);
    Exact step{Big(static_cast<std::uint64_t>(std::ldexp(fraction, 53))), e - 53, false};
    step.m.MultiplyBy(static_cast<std::uint64_t>(k));
    const Stored stored = RoundTwice(step, false);
    if (stored.overflow) return stored;
    product = stored.value;
  }
  return {false, product};
}

std::string Hex(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%016llx (%.17g)",
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)), v);
  return text;
}

// Texts built by appending (GCC 12 gives false -Wrestrict alarms on chains of +).
std::string Operation(std::uint64_t a, char op, std::uint64_t b) {
  std::string text = std::to_string(a);
  text += op;
  text += std::to_string(b);
  return text;
}

std::string Enclosed(std::string_view opening, const std::string& inside) {
  std::string text(opening);
  text += inside;
  text += ')';
  return text;
}

struct Case {
  std::string text;
  Stored expected;
  bool onceDiffers = false;  // a single rounding to double gives another value
};

// A group captures the overflow of its content: evalError is the fault's code.
void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Evaluator ev;
    ASSERT_TRUE(ev.SetEvalText(c.text));
    Evaluate(ev, nullptr, {});
    if (c.expected.overflow) {
      EXPECT_EQ(ev.evalError, fault::kOverflow);
    } else {
      EXPECT_EQ(ev.evalError, 0);
      EXPECT_EQ(Hex(ev.value), Hex(c.expected.value));
    }
  }
}

// The value rounded once, straight to double (overflow aside): what tells the
// cases of double rounding from the rest.
double RoundOnce(const Exact& x) {
  const int drop = std::max(x.m.BitLength() - 53, -1074 - x.scale);
  return std::ldexp(static_cast<double>(RoundedBits(x, drop)), x.scale + drop);
}

Case Make(std::string text, const Exact& x, bool negative = false) {
  const Stored twice = RoundTwice(x, negative);
  const bool differs = !twice.overflow && std::fabs(twice.value) != RoundOnce(x);
  return {std::move(text), twice, differs};
}

bool HasDoubleRounding(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    if (c.onceDiffers) return true;
  }
  return false;
}

TEST(ExactValue, QuotientsOfWholeNumerals) {
  std::vector<Case> cases;
  // Every quotient of small odd numbers scaled up to the top of the exact
  // numerals, where the bits past the 53rd decide.
  for (std::uint64_t b = 3; b <= 99; b += 2) {
    const std::uint64_t top = std::uint64_t{1} << 53;
    for (const std::uint64_t a : {std::uint64_t{1}, b - 2, b + 2, top - 1, top - b, top / 3 * 2 + 1}) {
      cases.push_back(Make(Enclosed("(", Operation(a, '/', b)), Quotient(a, b)));
      cases.push_back(Make(Enclosed("(-", Operation(a, '/', b)), Quotient(a, b), true));
    }
  }
  ExpectCases(cases);
}

TEST(ExactValue, RootsOfWholeNumerals) {
  std::vector<Case> cases;
  for (std::uint64_t n = 2; n <= 2000; ++n)
    cases.push_back(Make(Enclosed("sqr(", std::to_string(n)), Root(n)));
  // Next to whole roots, and at the top of the exact numerals.
  for (std::uint64_t n : {(1ULL << 53) - 1, (1ULL << 52) + 1, 94906265ULL * 94906265ULL - 1,
                          94906265ULL * 94906265ULL, ((1ULL << 26) + 1) * ((1ULL << 26) + 1) - 1}) {
    cases.push_back(Make(Enclosed("sqr(", std::to_string(n)), Root(n)));
  }
  ExpectCases(cases);
}

// Whole powers whose exact value needs more than 64 bits, in both signs, up to
// the first one past 2^1024; and the first powers of odd bases whose two
// roundings give another double than one would.
TEST(ExactValue, WholePowersUpToOverflow) {
  std::vector<Case> cases;
  const auto addLadder = [&](std::uint64_t base, bool onlyDoubleRounding) {
    for (int exponent = 2;; ++exponent) {
      const Exact exact = Power(base, exponent);
      const std::string power = Operation(base, '^', static_cast<std::uint64_t>(exponent));
      Case c = Make(Enclosed("(", power), exact);
      if (c.expected.overflow && onlyDoubleRounding) break;
      if (!onlyDoubleRounding || c.onceDiffers) {
        cases.push_back(c);
        if (exponent % 2 == 1) cases.push_back(Make(Enclosed("(-", power), exact, true));
      }
      if (c.expected.overflow) break;
    }
  };
  for (std::uint64_t base : {3ULL, 5ULL, 7ULL, 11ULL, 99ULL, 4097ULL, 9007199254740991ULL})
    addLadder(base, false);
  for (std::uint64_t base = 13; base < 2000; base += 2) addLadder(base, true);
  EXPECT_TRUE(HasDoubleRounding(cases)) << "no power of the table rounds differently once";
  ExpectCases(cases);
}

// Each step of the product is stored to double, up to 170!, the last below
// 2^1024; 171! overflows.
TEST(ExactValue, FactorialsUpToOverflow) {
  std::vector<Case> cases;
  for (int n = 1; n <= 171; ++n) cases.push_back({Enclosed("fct(", std::to_string(n)), Factorial(n)});
  ASSERT_TRUE(cases.back().expected.overflow);
  ASSERT_FALSE(cases[169].expected.overflow);
  ExpectCases(cases);
}

// Quotients and powers that fall into the denormals or to zero, and numerals
// at the ends of the exact and of the whole range.
TEST(ExactValue, UnderflowAndRangeEdges) {
  const std::vector<Case> cases = {
      {"(4^-537)", {false, 0x1p-1074}},
      {"(4^-538)", {false, 0.0}},  // 2^-1076, below half the smallest denormal
      {"(2^-1075)", {false, 0.0}},  // exactly half of it: to the even zero
      {"(3*2^-1074/2)", {false, 0x1p-1073}},  // one and a half: to the even two
      {"(-(2^-1074)/2)", {false, -0.0}},  // negative and too small for a double
      {"(2^1023*2)", {true, 0}},
      {"(2^1023+2^1023)", {true, 0}},
      {"9007199254740991", {false, 0x1.fffffffffffffp52}},
      {"9007199254740992", {false, 0x1p53}},
      {"(1E309)", {true, 0}},
      {"(1/1E200/1E200)", {false, 0.0}},  // far below the denormals, whatever the numerals' last bits
  };
  ExpectCases(cases);
}

}  // namespace
}  // namespace velta
