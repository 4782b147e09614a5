// Every distinct operand pair that "^" meets in the search, collected by running
// all candidate texts through Evaluate, and each checked: against the MPFR
// oracle, and on x86-64 against the route of the previous build, which took
// the power from the x87 format's own logarithm and power functions. Its
// results were the correctly rounded ones on every pair, and every one of them
// must be kept.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "NumericSupport.h"
#include "PowerOracle.h"
#include "SearchOperands.h"
#include "runtime/numeric/DoubleFields.h"
#include "runtime/numeric/Extended.h"

namespace velta::test {
namespace {

// Both tests replay the operand pairs the search meets at "^" and compare the outcome of
// ProgramPower with a second computation of the same power. SearchPairs turns the collected bit
// patterns back into doubles for them. For the x87 comparison, X87Power settles the sign of the
// base, the zeros and the illegal cases, then hands a non-negative base to X87Exponential. That
// tries the integer route of X87WholePower first and falls back on the long double logarithm and
// power. Each test gives up after 20 mismatches.
std::vector<std::pair<double, double>> SearchPairs() {
  std::vector<std::pair<double, double>> pairs;
  for (const auto& [x, y] : SearchOperands('^')) pairs.emplace_back(DoubleOfBits(x), DoubleOfBits(y));
  return pairs;
}

// ---------------------------------------------------------------------------
// The previous build's route, as it was: whole exponents exactly in integers,
// everything else from the x87 logarithm and power.

bool X87WholePower(double b, double y, bool negate, long double& result) {
  const double k = std::fabs(y);
  // A false return means "not done here", not a fault: the caller then takes the logarithm route.
  // NaN fails the floor comparison, since it equals nothing.
  if (k > 64 || std::floor(y) != y) return false;
  const std::uint64_t bits = BitsOf(b);
  // The base must have its sign bit clear, or that bit would land in the biased exponent.
  const int biased = static_cast<int>(bits >> 52);
  std::uint64_t m = bits & ((1ULL << 52) - 1);
  // The base is held as m * 2^e. A subnormal has no implied top bit and the fixed exponent -1074;
  // a normal one gets the bit added.
  int e = -1074;
  if (biased != 0) {
    m |= 1ULL << 52;
    e = biased - 1075;
  }
  // The count is undefined for 0, so the caller keeps a zero base away. Dropping trailing zeros
  // leaves m odd and as small as possible, so more powers fit 128 bits: 4.0 starts as 2^52 * 2^-50
  // and becomes 1 * 2^2.
  const int zeros = __builtin_ctzll(m);
  m >>= zeros;
  e += zeros;
  const int n = static_cast<int>(k);
  u128 p = 1;
  u128 square = m;
  // Binary powering: for n = 5, p takes m, then m^4, giving m^5. The test rest > 1 omits the
  // square after the last bit, whose overflow would reject a power that fits, such as 3^64. With n
  // = 0, p stays 1.
  for (int rest = n; rest != 0; rest >>= 1) {
    if ((rest & 1) != 0 && __builtin_mul_overflow(p, square, &p)) return false;
    if (rest > 1 && __builtin_mul_overflow(square, square, &square)) return false;
  }
  const auto high = static_cast<std::uint64_t>(p >> 64);
  // p is odd, so a nonzero high half means more than 64 significant bits. The conversion to long
  // double would then round before the reciprocal rounds again.
  if (high != 0 && y < 0) return false;
  const int bitLength =
      high != 0 ? 128 - __builtin_clzll(high) : 64 - __builtin_clzll(static_cast<std::uint64_t>(p));
  const int exponent = e * n;
  // The position of the result's leading bit, 7 for 3^5 = 243. The bound of 16000 keeps both the
  // scaled value and its reciprocal within the normal long double range.
  const int topBit = bitLength - 1 + exponent;
  if (topBit > 16000 || topBit < -16000) return false;
  long double r = std::ldexp(static_cast<long double>(p), exponent);
  if (y < 0) r = 1.0L / r;
  result = negate ? -r : r;
  return true;
}

// Expects b without its sign; negate carries the sign of the result and is applied last.
PowerOutcome X87Exponential(double b, double y, bool negate) {
  long double result = 0;
  if (b == 0 || !X87WholePower(b, y, negate, result)) {
    long double t;
    if (b == 0) {
      // Only a negative zero gets this far, as X87Power answers positive zero itself. The infinity
      // stands in for y * log2(0), so (-0)^3 ends as 0.0 and (-0)^-3 as an overflow.
      t = y > 0 ? -HUGE_VALL : HUGE_VALL;
    } else {
      t = static_cast<long double>(y) * std::log2(static_cast<long double>(b));
    }
    const long double magnitude = std::fabs(t);
    // An exponent of zero, or one too small to move 2^t off 1, gives 1 with the sign: (-1)^65 is
    // past the integer route and returns -1 here.
    if (t == 0 || magnitude < LDBL_MIN) return {fault::kNone, negate ? -1.0 : 1.0};
    // t only screens the range, as 2^16384 is past the largest long double; the value itself comes
    // from pow below.
    if (magnitude >= 16384) {
      if (t > 0) return {fault::kOverflow, 0};
      return {fault::kNone, 0.0};
    }
    const long double r = std::pow(static_cast<long double>(b), static_cast<long double>(y));
    if (!std::isfinite(r)) return {fault::kOverflow, 0};
    result = negate ? -r : r;
  }
  // Narrowing can overflow although the long double was finite: 4^512 is 2^1024, which becomes
  // infinite as a double.
  const double d = static_cast<double>(result);
  if (!std::isfinite(d)) return {fault::kOverflow, 0};
  return {fault::kNone, d};
}

PowerOutcome X87Power(double x, double y) {
  // signbit rather than x < 0, so that negative zero takes this branch too.
  if (std::signbit(x)) {
    if (y == 0) return {fault::kNone, 1.0};
    const double magnitude = std::fabs(y);
    if (magnitude < 1 || magnitude >= 0x1p64 || std::floor(y) != y)
      return {fault::kIllegalFunctionCall, 0};
    // Doubles from 2^53 up are even integers, so the bound settles their parity and also keeps the
    // cast within 64 signed bits.
    const bool odd = magnitude < 0x1p53 && (static_cast<std::int64_t>(magnitude) & 1) != 0;
    return X87Exponential(std::fabs(x), y, odd);
  }
  if (x == 0) {
    // The sign of a zero exponent matters: 0^0 is 1, but 0^-0.0 is a fault.
    if (y < 0 || (y == 0 && std::signbit(y))) return {fault::kIllegalFunctionCall, 0};
    return {fault::kNone, y == 0 ? 1.0 : 0.0};
  }
  return X87Exponential(x, y, false);
}

TEST(SearchPowers, EveryPairAgreesWithThePreviousX87Route) {
  if (std::numeric_limits<long double>::digits != 64 || LDBL_MAX_EXP != 16384) {
    GTEST_SKIP() << "long double is not the x87 extended format here, so the previous build's "
                    "route cannot be reproduced on this machine";
  }
#ifndef __GLIBC__
  GTEST_SKIP() << "the previous build's route was the GNU C library's x87 logarithm and power; "
                  "this C library rounds some of the search's pairs otherwise, so it cannot "
                  "reproduce that route (the pinned answers hold the results here)";
#endif
  const std::vector<std::pair<double, double>> pairs = SearchPairs();
  ASSERT_FALSE(pairs.empty()) << "the evaluator's powers did not reach the recorder";
  int mismatches = 0;
  for (const auto& [x, y] : pairs) {
    const PowerOutcome want = X87Power(x, y);
    const PowerOutcome got = ProgramPower(x, y);
    if (got == want) continue;
    ADD_FAILURE() << x << " ^ " << y << " gives " << Describe(got) << ", the x87 route "
                  << Describe(want);
    if (++mismatches == 20) break;
  }
}

TEST(SearchPowers, EveryPairAgreesWithTheOracle) {
  std::string why;
  if (!HavePowerOracle(why)) GTEST_SKIP() << why;
  const std::vector<std::pair<double, double>> pairs = SearchPairs();
  ASSERT_FALSE(pairs.empty()) << "the evaluator's powers did not reach the recorder";
  int mismatches = 0;
  for (const auto& [x, y] : pairs) {
    const PowerOutcome want = OraclePower(x, y);
    const PowerOutcome got = ProgramPower(x, y);
    if (got == want) continue;
    ADD_FAILURE() << x << " ^ " << y << " gives " << Describe(got) << ", the oracle " << Describe(want);
    if (++mismatches == 20) break;
  }
}

}  // namespace
}  // namespace velta::test
