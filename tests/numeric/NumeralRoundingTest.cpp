// Decimal numerals whose double is hard to get right: ties, one step past a tie
// that a reading in two roundings gets wrong, the ends of the subnormals and
// of the range. C runtimes differ in such cases, and a numeral must read the
// same on every machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/numeric/Numeric.h"

namespace velta {
namespace {

struct HardNumeral {
  const char* name;
  std::string text;
  std::uint64_t bits;
};

TEST(NumeralRounding, HardCasesReadToTheNearestDouble) {
  const HardNumeral cases[] = {
      {"largest subnormal, a text that once hung readers", "2.2250738585072011E-308",
       0x000fffffffffffffull},
      {"above a tie by less than a 64-bit step: one rounding, not two",
       "1.0000000000000001110231494954629083427022351315827108919620513916015625",
       0x3ff0000000000001ull},
      {"a tie, to the even neighbour below", "1.00000000000000011102230246251565404236316680908203125",
       0x3ff0000000000000ull},
      {"a tie, to the even neighbour above", "1.00000000000000033306690738754696212708950042724609375",
       0x3ff0000000000002ull},
      {"just below a tie",
       "1."
       "000000000000000111022302462515654041610850424555767244900008616177762766196054043665863986234398"
       "907981812953948974609375",
       0x3ff0000000000000ull},
      {"the smallest subnormal", "4.9406564584124654E-324", 0x0000000000000001ull},
      {"just above half of it", "2.4703282292062328E-324", 0x0000000000000001ull},
      {"just below half of it", "2.4703282292062327E-324", 0x0000000000000000ull},
      {"below the tie with the end of the range", "1.7976931348623158E308", 0x7fefffffffffffffull},
      {"one tenth", "0.1", 0x3fb999999999999aull},
  };
  for (const HardNumeral& c : cases) {
    double value = 0;
    ASSERT_EQ(ReadNumeral(c.text.data(), c.text.size(), value), fault::kNone) << c.name;
    EXPECT_EQ(BitsOf(value), c.bits) << c.name << ": " << c.text;
  }
  double value = 0;
  const std::string past = "1.7976931348623159E308";
  EXPECT_EQ(ReadNumeral(past.data(), past.size(), value), fault::kOverflow)
      << "past the tie with the end of the range";
}

}  // namespace
}  // namespace velta
