// Values of whole evaluation texts near the rounding boundaries, against results
// derived exactly by the integer reference (the exact value rounded once to a
// 64-bit significand and once more to double, as every step of the evaluator
// is), with big integers for the powers. The tables are built from integers
// alone, so that no expected bit comes from the arithmetic of the machine that
// runs them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ExtendedReference.h"
#include "eval/ExpressionScanner.h"
#include "runtime/numeric/DoubleFields.h"

namespace velta {
namespace {

using reference::Exact;
using reference::Outcome;
using reference::u128;

// A whole number of any size, 32 bits a limb, the lowest first.
class Big {
 public:
  explicit Big(std::uint64_t v) {
    for (; v != 0; v >>= 32) limbs_.push_back(static_cast<std::uint32_t>(v));
  }
  void MultiplyBy(std::uint64_t factor) {
    u128 carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const u128 product = u128{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    for (; carry != 0; carry >>= 32) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }
  // The value as the reference holds it: its top 96 bits (more than both
  // roundings look at) and whether anything below them is set.
  Exact ToExact(bool negative) const {
    const std::size_t kept = limbs_.size() < 3 ? limbs_.size() : 3;
    const std::size_t below = limbs_.size() - kept;
    u128 m = 0;
    for (std::size_t i = limbs_.size(); i-- > below;) m = m << 32 | limbs_[i];
    bool sticky = false;
    for (std::size_t i = 0; i < below; ++i) sticky = sticky || limbs_[i] != 0;
    return {negative, m, 32 * static_cast<int>(below), sticky};
  }

 private:
  std::vector<std::uint32_t> limbs_;
};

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
  Outcome expected;
  bool onceDiffers = false;  // a single rounding to double gives another value
};

Case Make(std::string text, const Exact& x) {
  const Outcome twice = reference::RoundTwice(x);
  return {std::move(text), twice, twice.fault == fault::kNone && !(twice == reference::RoundOnce(x))};
}

bool HasDoubleRounding(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    if (c.onceDiffers) return true;
  }
  return false;
}

// A group captures the overflow of its content: evalError is the fault's code.
void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Evaluator ev;
    ASSERT_TRUE(ev.SetEvalText(c.text));
    Evaluate(ev, nullptr, {});
    EXPECT_EQ(ev.evalError, c.expected.fault);
    if (c.expected.fault == fault::kNone) {
      EXPECT_EQ(reference::Describe(reference::Stored(fault::kNone, ev.value)),
                reference::Describe(c.expected));
    }
  }
}

Exact Negated(Exact x) {
  x.negative = !x.negative;
  return x;
}

// base^exponent, exactly.
Exact Power(std::uint64_t base, int exponent, bool negative) {
  Big p(1);
  for (int i = 0; i < exponent; ++i) p.MultiplyBy(base);
  return p.ToExact(negative);
}

// The product 1 * 2 * ... * n of doubles, each step stored to double.
Outcome Factorial(int n) {
  double product = 1;
  for (int k = 1; k <= n; ++k) {
    const Outcome step = reference::RoundTwice(reference::ExactProduct(product, k));
    if (step.fault != fault::kNone) return step;
    product = DoubleOfBits(step.bits);
  }
  return reference::Stored(fault::kNone, product);
}

TEST(ExactValue, QuotientsOfWholeNumerals) {
  std::vector<Case> cases;
  // Every quotient of small odd numbers scaled up to the top of the exact
  // numerals, where the bits past the 53rd decide.
  for (std::uint64_t b = 3; b <= 99; b += 2) {
    const std::uint64_t top = std::uint64_t{1} << 53;
    for (const std::uint64_t a : {std::uint64_t{1}, b - 2, b + 2, top - 1, top - b, top / 3 * 2 + 1}) {
      const Exact quotient = reference::ExactQuotient(static_cast<double>(a), static_cast<double>(b));
      cases.push_back(Make(Enclosed("(", Operation(a, '/', b)), quotient));
      cases.push_back(Make(Enclosed("(-", Operation(a, '/', b)), Negated(quotient)));
    }
  }
  ExpectCases(cases);
}

TEST(ExactValue, RootsOfWholeNumerals) {
  std::vector<Case> cases;
  const auto add = [&](std::uint64_t n) {
    cases.push_back(
        Make(Enclosed("sqr(", std::to_string(n)), reference::ExactRoot(static_cast<double>(n))));
  };
  for (std::uint64_t n = 2; n <= 2000; ++n) add(n);
  // Next to whole roots, and at the top of the exact numerals.
  for (std::uint64_t n : {(1ULL << 53) - 1, (1ULL << 52) + 1, 94906265ULL * 94906265ULL - 1,
                          94906265ULL * 94906265ULL, ((1ULL << 26) + 1) * ((1ULL << 26) + 1) - 1}) {
    add(n);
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
      const Exact exact = Power(base, exponent, false);
      const std::string power = Operation(base, '^', static_cast<std::uint64_t>(exponent));
      Case c = Make(Enclosed("(", power), exact);
      const bool overflow = c.expected.fault == fault::kOverflow;
      if (overflow && onlyDoubleRounding) break;
      if (!onlyDoubleRounding || c.onceDiffers) {
        cases.push_back(c);
        if (exponent % 2 == 1) cases.push_back(Make(Enclosed("(-", power), Negated(exact)));
      }
      if (overflow) break;
    }
  };
  for (std::uint64_t base : {3ULL, 5ULL, 7ULL, 11ULL, 99ULL, 4097ULL, 9007199254740991ULL}) {
    addLadder(base, false);
  }
  for (std::uint64_t base = 13; base < 2000; base += 2) addLadder(base, true);
  EXPECT_TRUE(HasDoubleRounding(cases)) << "no power of the table rounds differently once";
  ExpectCases(cases);
}

// Each step of the product is stored to double, up to 170!, the last below
// 2^1024; 171! overflows.
TEST(ExactValue, FactorialsUpToOverflow) {
  std::vector<Case> cases;
  for (int n = 1; n <= 171; ++n) cases.push_back({Enclosed("fct(", std::to_string(n)), Factorial(n)});
  ASSERT_EQ(cases.back().expected.fault, fault::kOverflow);
  ASSERT_EQ(cases[169].expected.fault, fault::kNone);
  ExpectCases(cases);
}

Outcome Value(double v) { return reference::Stored(fault::kNone, v); }
Outcome Overflow() { return {fault::kOverflow, 0}; }

// Quotients and powers that fall into the denormals or to zero, and numerals
// at the ends of the exact and of the whole range.
TEST(ExactValue, UnderflowAndRangeEdges) {
  const std::vector<Case> cases = {
      {"(4^-537)", Value(0x1p-1074)},
      {"(4^-538)", Value(0.0)},  // 2^-1076, below half the smallest denormal
      {"(2^-1075)", Value(0.0)},  // exactly half of it: to the even zero
      {"(3*2^-1074/2)", Value(0x1p-1073)},  // one and a half: to the even two
      {"(-(2^-1074)/2)", Value(-0.0)},  // negative and too small for a double
      {"(2^1023*2)", Overflow()},
      {"(2^1023+2^1023)", Overflow()},
      {"9007199254740991", Value(0x1.fffffffffffffp52)},
      {"9007199254740992", Value(0x1p53)},
      {"(1E309)", Overflow()},
      {"(1/1E200/1E200)", Value(0.0)},  // far below the denormals, whatever the numerals' last bits
  };
  ExpectCases(cases);
}

}  // namespace
}  // namespace velta
