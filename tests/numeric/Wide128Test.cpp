// The 128-bit integers: the portable implementation on every machine, and the
// compiler's own where it has one, on one table of operands whose results are
// written out in halves (carries and borrows between the halves, the top bit,
// wrapping past 2^128, division edges), then on random operands against each
// other.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "runtime/numeric/Wide128.h"

namespace velta {
namespace {

// Integers of 128 bits are compared as pairs of 64-bit halves, so that one set of expected values
// serves every implementation. Of builds a wide integer from a pair and HalvesOf takes it apart
// again. The typed tests run the constant tables through each type in WideTypes. Where the
// compiler has its own type, the random test also feeds equal operands to both implementations and
// compares their results operation by operation.
struct Halves {
  std::uint64_t high;
  std::uint64_t low;
  bool operator==(const Halves&) const = default;
};

template <WideInteger W>
W Of(Halves h) {
  return MakeWide<W>(h.high, h.low);
}
template <WideInteger W>
Halves HalvesOf(W x) {
  return {HighHalf(x), LowHalf(x)};
}

// 2^64 - 1, the largest half; kTop is 2^63, a half with only its top bit set.
constexpr std::uint64_t kAll = ~0ULL;
constexpr std::uint64_t kTop = 1ULL << 63;

struct SumCase {
  Halves a, b, sum, difference;  // difference = a - b modulo 2^128
};
// Adding kTop in the high half to itself is 2^127 + 2^127 = 2^128, which wraps to 0. The last row
// carries between the halves in the sum, while its difference wraps below zero in the high half.
constexpr SumCase kSums[] = {
    {{0, kAll}, {0, 1}, {1, 0}, {0, kAll - 1}},  // carry into the high half
    {{1, 0}, {0, 1}, {1, 1}, {0, kAll}},  // borrow from the high half
    {{kAll, kAll}, {0, 1}, {0, 0}, {kAll, kAll - 1}},  // wraps past 2^128
    {{0, 0}, {0, 1}, {0, 1}, {kAll, kAll}},  // wraps below 0
    {{kTop, 0}, {kTop, 0}, {0, 0}, {0, 0}},
    {{0x0123456789abcdef, 0xfedcba9876543210},
     {0x1111111111111111, 0x2222222222222222},
     {0x123456789abcdf01, 0x20fedcba98765432},
     {0xf0123456789abcde, 0xdcba987654320fee}},
};

struct ProductCase {
  std::uint64_t a, b;
  Halves full;  // a * b, all 128 bits
};
// kAll squared is 2^128 - 2^65 + 1, hence a high half of kAll - 1 and a low half of 1.
constexpr ProductCase kProducts[] = {
    {0, kAll, {0, 0}},
    {kAll, kAll, {kAll - 1, 1}},
    {kTop, 2, {1, 0}},
    {0xFFFFFFFF, 0xFFFFFFFF, {0, 0xFFFFFFFE00000001}},  // the pieces' own top
    {0x100000000, 0x100000000, {1, 0}},
    {0xdeadbeefcafebabe, 0x0123456789abcdef, {0x00fd5bdeeeb2a01d, 0x7eb689f4ea447d62}},
};

// Each row satisfies x = quotient * d + remainder with remainder < d, so the remainder fits one
// half while the quotient may need both.
struct QuotientCase {
  Halves x;
  std::uint64_t d;
  Halves quotient;
  std::uint64_t remainder;
};
// In the last row 2^127 is divided by 2^63 + 1: (2^64 - 2) * (2^63 + 1) = 2^127 - 2, which leaves
// 2.
constexpr QuotientCase kQuotients[] = {
    {{0, 0}, 7, {0, 0}, 0},
    {{kAll, kAll}, 1, {kAll, kAll}, 0},  // a quotient of all 128 bits
    {{kAll, kAll}, kAll, {1, 1}, 0},
    {{kAll - 1, 0}, kAll, {0, kAll - 1}, kAll - 1},  // the largest remainder
    {{1, 0}, 3, {0, 0x5555555555555555}, 1},
    {{kTop, 0}, kTop + 1, {0, kAll - 1}, 2},  // a divisor with its top bit set
};

struct ShiftCase {
  Halves x;
  int by;
  Halves left, right;
};
// Counts 0 and 64 are edges for code that works in halves, where a shift of one half by 64 - by or
// by itself would reach the undefined count 64. In the second row 2^64 + 2^63 + 1 shifted right by
// 63 is 3.
constexpr ShiftCase kShifts[] = {
    {{0, kAll}, 1, {1, kAll - 1}, {0, kAll >> 1}},
    {{0x1, 0x8000000000000001}, 63, {0xc000000000000000, kTop}, {0, 3}},
    {{0x1234, 0x5678}, 64, {0x5678, 0}, {0, 0x1234}},
    {{kAll, kAll}, 127, {kTop, 0}, {0, 1}},
    {{0xabc, 0xdef}, 0, {0xabc, 0xdef}, {0xabc, 0xdef}},
};

// The root is rounded down and remainder = x - root^2. That can be as large as 2 * root, which
// needs 65 bits, so it is held in halves: 15 gives root 3 and remainder 6.
struct RootCase {
  Halves x;
  std::uint64_t root;
  Halves remainder;
};
constexpr RootCase kRoots[] = {
    {{0, 0}, 0, {0, 0}},
    {{0, 15}, 3, {0, 6}},
    {{0, 16}, 4, {0, 0}},
    {{kAll, kAll}, kAll, {1, kAll - 1}},  // (2^64 - 1)^2 + 2 (2^64 - 1)
    {{0x4000000000000000, 0}, 0x8000000000000000, {0, 0}},
};

template <typename W>
class WideTable : public testing::Test {};
#ifdef VELTA_NATIVE_WIDE
using WideTypes = testing::Types<PortableWide, NativeWide>;
#else
using WideTypes = testing::Types<PortableWide>;
#endif
// Each TYPED_TEST below runs once per listed type, with the type under test as TypeParam.
TYPED_TEST_SUITE(WideTable, WideTypes);

TYPED_TEST(WideTable, SumsDifferencesAndComparisons) {
  using W = TypeParam;
  for (const SumCase& c : kSums) {
    const W a = Of<W>(c.a);
    const W b = Of<W>(c.b);
    EXPECT_EQ(HalvesOf<W>(a + b), c.sum);
    EXPECT_EQ(HalvesOf<W>(a - b), c.difference);
    // The expected order comes from the halves alone, high first, so it does not lean on the
    // comparison being tested.
    const bool less = c.a.high < c.b.high || (c.a.high == c.b.high && c.a.low < c.b.low);
    EXPECT_EQ(a < b, less);
    EXPECT_EQ(a == b, c.a == c.b);
  }
}

TYPED_TEST(WideTable, ProductsAndQuotients) {
  using W = TypeParam;
  for (const ProductCase& c : kProducts) {
    EXPECT_EQ(HalvesOf<W>(MultiplyFull<W>(c.a, c.b)), c.full) << c.a << " * " << c.b;
    // Both factors have a zero high half, so their product cannot pass 2^128 and the operator must
    // give the same full result as MultiplyFull.
    EXPECT_EQ(HalvesOf<W>(static_cast<W>(c.a) * static_cast<W>(c.b)), c.full);
  }
  for (const QuotientCase& c : kQuotients) {
    std::uint64_t remainder = 0;
    EXPECT_EQ(HalvesOf<W>(DivideWide<W>(Of<W>(c.x), c.d, remainder)), c.quotient) << c.d;
    EXPECT_EQ(remainder, c.remainder) << c.d;
    // The operators must agree with DivideWide on the same row.
    EXPECT_EQ(HalvesOf<W>(Of<W>(c.x) / c.d), c.quotient);
    EXPECT_EQ(LowHalf<W>(Of<W>(c.x) % c.d), c.remainder);
  }
}

TYPED_TEST(WideTable, ShiftsBitScansAndRoots) {
  using W = TypeParam;
  for (const ShiftCase& c : kShifts) {
    EXPECT_EQ(HalvesOf<W>(Of<W>(c.x) << c.by), c.left) << c.by;
    EXPECT_EQ(HalvesOf<W>(Of<W>(c.x) >> c.by), c.right) << c.by;
  }
  // Zero has a defined answer here, the full width of 128.
  EXPECT_EQ(LeadingZeros128(W{0}), 128);
  EXPECT_EQ(LeadingZeros128(W{1}), 127);
  EXPECT_EQ(LeadingZeros128(MakeWide<W>(kTop, 0)), 0);
  // Bit 64 is the lowest bit of the high half, so 63 zeros stand above it.
  EXPECT_EQ(LeadingZeros128(MakeWide<W>(1, 0)), 63);
  for (const RootCase& c : kRoots) {
    W remainder = 0;
    EXPECT_EQ(IntegerSquareRoot(Of<W>(c.x), remainder), c.root);
    EXPECT_EQ(HalvesOf<W>(remainder), c.remainder);
  }
}

#ifdef VELTA_NATIVE_WIDE
// Operands of every length, so that each half is zero, small or full in turn.
Halves RandomHalves(std::mt19937_64& random) {
  const auto part = [&random] {
    const int bits = static_cast<int>(random() % 65);
    // Keeps the top bits of the draw: with bits = 3 the value is 0 to 7. A length of 0 is split
    // off because shifting a 64-bit value by 64 is undefined.
    return bits == 0 ? 0 : random() >> (64 - bits);
  };
  const std::uint64_t high = part();
  return {high, part()};
}

TEST(WideRandom, PortableAgreesWithTheCompilersOwn) {
  // The fixed seed gives the same operands on every run, so a failure can be repeated.
  std::mt19937_64 random(20261226);
  for (int i = 0; i < 200000; ++i) {
    const Halves a = RandomHalves(random);
    const Halves b = RandomHalves(random);
    const PortableWide pa = Of<PortableWide>(a);
    const PortableWide pb = Of<PortableWide>(b);
    const NativeWide na = Of<NativeWide>(a);
    const NativeWide nb = Of<NativeWide>(b);
    ASSERT_EQ(HalvesOf(pa + pb), HalvesOf(na + nb));
    ASSERT_EQ(HalvesOf(pa - pb), HalvesOf(na - nb));
    ASSERT_EQ(HalvesOf(pa * pb), HalvesOf(na * nb));
    ASSERT_EQ(pa < pb, na < nb);
    ASSERT_EQ(HalvesOf(MultiplyFull<PortableWide>(a.low, b.high)),
              HalvesOf(MultiplyFull<NativeWide>(a.low, b.high)));
    // Stays within 0 to 127, as the compiler's own type has no defined result for a shift by 128
    // or more.
    const int shift = static_cast<int>(random() % 128);
    ASSERT_EQ(HalvesOf(pa << shift), HalvesOf(na << shift));
    ASSERT_EQ(HalvesOf(pa >> shift), HalvesOf(na >> shift));
    // Division by zero is undefined for the compiler's own type, so such draws are passed over.
    if (b.low != 0) {
      std::uint64_t portableRest = 0;
      std::uint64_t nativeRest = 0;
      ASSERT_EQ(HalvesOf(DivideWide(pa, b.low, portableRest)),
                HalvesOf(DivideWide(na, b.low, nativeRest)));
      ASSERT_EQ(portableRest, nativeRest);
    }
    // Here the divisor is the full 128 bits, so a zero low half is allowed as long as the high
    // half is not zero too.
    if (b.high != 0 || b.low != 0) {
      ASSERT_EQ(HalvesOf(pa / pb), HalvesOf(na / nb));
      ASSERT_EQ(HalvesOf(pa % pb), HalvesOf(na % nb));
    }
    PortableWide portableRest = 0;
    NativeWide nativeRest = 0;
    ASSERT_EQ(IntegerSquareRoot(pa, portableRest), IntegerSquareRoot(na, nativeRest));
    ASSERT_EQ(HalvesOf(portableRest), HalvesOf(nativeRest));
  }
}
#endif

}  // namespace
}  // namespace velta
