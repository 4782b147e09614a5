// The solution table: which offered values earn a slot, the echo line, the
// stored slot bytes, and the reservation of the block.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "results/SolutionTable.h"
#include "runtime/console/ConsoleOut.h"

namespace velta {
namespace {

constexpr std::int16_t kN = 24;

std::string Padded(std::string_view text) {
  return std::string(text) + std::string(kSlotWidth - text.size(), ' ');
}

const std::string kFreeSlot(kSlotWidth, '\0');

struct OfferCase {
  const char* label;
  double value;
  std::int16_t evalError;
  std::string_view displayText;
  const char* echo;  // the console bytes; empty when rejected
  int slot;  // the slot that takes the text; 0 when rejected
  // Offered first with the same value, so the case meets a taken slot.
  std::string_view earlierText = {};
};

void PrintTo(const OfferCase& c, std::ostream* os) { *os << c.label; }

constexpr std::string_view k23Bytes = "-!(!(4)^!(4)^!(4)^!(4))";
static_assert(k23Bytes.size() == 23, "the longest display text: its slot keeps 9 blanks");

// "\373" is byte 251, the square-root sign of the display texts.
const OfferCase kOfferCases[] = {
    {"seven", 7.0, 0, "4-4-!(4)+\3734", " 7 = 4-4-!(4)+\3734\r\n", 7},
    {"n itself", 24.0, 0, "4-\3734-\3734+4!", " 24 = 4-\3734-\3734+4!\r\n", 24},
    {"one", 1.0, 0, "4-4-4-!(4)", " 1 = 4-4-4-!(4)\r\n", 1},
    {"n plus one", 25.0, 0, "4+4!-4+4", "", 0},
    {"zero", 0.0, 0, "4-4-4+4", "", 0},
    {"negative zero", -0.0, 0, "--4+4", "", 0},
    {"negative", -4.0, 0, "4-4-4-4", "", 0},
    {"fraction", 2.5, 0, "4/4+4/4", "", 0},
    {"huge", 1e300, 0, "4^4^4^4", "", 0},
    {"with an error", 7.0, 6, "4-4-!(4)+\3734", "", 0},
    {"below seven", std::nextafter(7.0, 0.0), 0, "4+4-4/4", "", 0},
    {"above seven", std::nextafter(7.0, 8.0), 0, "4+4-4/4", "", 0},
    {"twenty-three bytes", 3.0, 0, k23Bytes, " 3 = -!(!(4)^!(4)^!(4)^!(4))\r\n", 3},
    // The first find keeps the slot: the second offer is silent and changes nothing.
    {"slot taken", 7.0, 0, "4+4-4/4", "", 0, "4-4-!(4)+\3734"},
};

class OfferSolutionTest : public ::testing::TestWithParam<OfferCase> {};

TEST_P(OfferSolutionTest, AcceptsOnlyWholeFreeInRangeValuesWithoutError) {
  const OfferCase& c = GetParam();
  StringSink sink;
  ConsoleOut console(sink, ConsoleStyle::Stream);
  SolutionTable table;
  ASSERT_EQ(table.CreateSolutionTable(kN, &console), 0);

  std::int16_t foundBefore = 0;
  std::string earlierSlot;
  if (!c.earlierText.empty()) {
    table.OfferSolution(c.value, 0, c.earlierText);
    ASSERT_EQ(table.foundCount, 1);
    console.Flush();
    sink.bytes.clear();
    foundBefore = 1;
    earlierSlot = Padded(c.earlierText);
  }

  table.OfferSolution(c.value, c.evalError, c.displayText);
  console.Flush();

  EXPECT_EQ(sink.bytes, c.echo);
  EXPECT_EQ(table.foundCount, foundBefore + (c.slot != 0 ? 1 : 0));
  for (std::int16_t k = 1; k <= kN; ++k) {
    std::string expected = kFreeSlot;
    if (k == c.slot) expected = Padded(c.displayText);
    if (!earlierSlot.empty() && k == static_cast<int>(c.value)) expected = earlierSlot;
    EXPECT_EQ(table.SlotText(k), expected) << "slot " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OfferSolutionTest, ::testing::ValuesIn(kOfferCases),
                         [](const ::testing::TestParamInfo<OfferCase>& info) {
                           std::string name;
                           for (const char* p = info.param.label; *p != '\0'; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// The seven tests as they are stated, one after the other: the twin of the
// table's own order, which turns most values away first by their range.
bool EarnsTheSlot(double value, std::int16_t evalError, bool slotFree) {
  if (evalError != 0) return false;
  if (!(value >= 0.0)) return false;
  if (std::floor(value) != value) return false;
  if (!(value >= 1.0)) return false;
  if (!(value <= kN)) return false;
  return slotFree;
}

// Every value near the edges of the tests, with and without an error, offered
// twice: the table takes exactly those that earn their slot, and asks for the
// display text only then, through either way of offering.
TEST(SolutionTableTest, InlineTestsAgreeWithTheSevenTestsInTheirOrder) {
  const double kTiny = std::numeric_limits<double>::denorm_min();
  std::vector<double> values = {-1e300,
                                -4.0,
                                -1.0,
                                -0.5,
                                -kTiny,
                                -0.0,
                                0.0,
                                kTiny,
                                0.5,
                                std::nextafter(1.0, 0.0),
                                std::nextafter(1.0, 2.0),
                                0x1p52 + 0.5,
                                0x1p53,
                                1e300,
                                std::numeric_limits<double>::max()};
  for (double v = 1.0; v <= kN + 1; v += 0.5) {
    values.push_back(v);
    values.push_back(std::nextafter(v, 0.0));
    values.push_back(std::nextafter(v, 1e9));
  }
  for (const std::int16_t evalError :
       {std::int16_t{0}, std::int16_t{5}, std::int16_t{6}, std::int16_t{14}}) {
    SolutionTable lazy;
    SolutionTable eager;
    ASSERT_EQ(lazy.CreateSolutionTable(kN, nullptr), 0);
    ASSERT_EQ(eager.CreateSolutionTable(kN, nullptr), 0);
    std::vector<bool> taken(kN + 1, false);
    for (int meeting = 0; meeting < 2; ++meeting) {
      for (const double v : values) {
        const bool inRange = v >= 1 && v <= kN && std::floor(v) == v;
        const bool earns = EarnsTheSlot(v, evalError, !(inRange && taken[static_cast<int>(v)]));
        const std::int16_t foundBefore = lazy.foundCount;
        int asked = 0;
        lazy.OfferSolution(v, evalError, [&] {
          ++asked;
          return std::string_view("4*4-4/4");
        });
        eager.OfferSolution(v, evalError, "4*4-4/4");
        SCOPED_TRACE(testing::Message() << "value " << v << ", evalError " << evalError);
        EXPECT_EQ(lazy.foundCount, foundBefore + (earns ? 1 : 0));
        EXPECT_EQ(asked, earns ? 1 : 0);
        EXPECT_EQ(eager.foundCount, lazy.foundCount);
        if (earns) taken[static_cast<int>(v)] = true;
      }
    }
    for (std::int16_t k = 1; k <= kN; ++k) {
      EXPECT_EQ(lazy.SlotText(k), taken[k] ? Padded("4*4-4/4") : kFreeSlot) << "slot " << k;
      EXPECT_EQ(eager.SlotText(k), lazy.SlotText(k)) << "slot " << k;
    }
  }
}

TEST(SolutionTableTest, EverySlotIsThirtyTwoZeroBytesAfterCreation) {
  for (const std::int16_t n : {std::int16_t{24}, std::int16_t{8192}}) {
    SolutionTable table;
    ASSERT_EQ(table.CreateSolutionTable(n, nullptr), 0);
    EXPECT_EQ(table.foundCount, 0);
    EXPECT_EQ(table.TargetCount(), n);
    for (std::int16_t k = 1; k <= n; ++k) {
      ASSERT_EQ(table.SlotText(k), kFreeSlot) << "N " << n << ", slot " << k;
    }
  }
}

// Puts the standard allocator back whatever the test's outcome.
struct AllocatorGuard {
  ~AllocatorGuard() { SetSlotAllocator(nullptr); }
};

std::size_t requestedBytes = 0;
void* FailingAllocator(std::size_t bytes) {
  requestedBytes = bytes;
  return nullptr;
}

TEST(SolutionTableTest, FailedReservationIsOutOfMemory) {
  AllocatorGuard guard;
  SetSlotAllocator(FailingAllocator);
  SolutionTable table;
  EXPECT_EQ(table.CreateSolutionTable(8192, nullptr), 7);
  EXPECT_EQ(requestedBytes, 262144u);  // the whole table as one block
}

TEST(SolutionTableTest, StandardAllocatorIsBackAfterReset) {
  {
    AllocatorGuard guard;
    SetSlotAllocator(FailingAllocator);
  }
  SolutionTable table;
  EXPECT_EQ(table.CreateSolutionTable(kN, nullptr), 0);
}

}  // namespace
}  // namespace velta
