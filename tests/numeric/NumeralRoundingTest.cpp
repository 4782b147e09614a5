// Decimal numerals whose double is hard to get right: ties, one step past a tie
// that a reading in two roundings gets wrong, the ends of the subnormals and
// of the range, long tails past the digits that are kept. C runtimes differ in
// such cases, and a numeral must read the same on every machine. The expected
// bits come from exact rational arithmetic, outside the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "NumericSupport.h"
#include "runtime/numeric/DecimalToDouble.h"
#include "runtime/numeric/Numeric.h"

namespace velta {
namespace {

// One row of the first table: a numeral that must read without a fault, and the double it must
// give. There is no field for an expected fault, which is why the overflowing numeral is checked
// by itself after the loop.
struct HardNumeral {
  const char* name;
  std::string text;
  // Kept as a bit pattern, not as a double literal, so that the expectation doesn't depend on how
  // the compiler reads decimals and a result off by one last place can't look equal when printed.
  std::uint64_t bits;
};

// A tie goes to the neighbour whose last bit is 0. 1 + 2^-53 lies halfway between ...000 and
// ...001 and reads as ...000; 1 + 3 * 2^-53 lies between ...001 and ...002 and reads as ...002.
// The second row is 1 + 2^-53 + 2^-70: rounding first to 64 bits, in steps of 2^-63 there, would
// drop the 2^-70 and leave the tie, which then goes down to 1. Only a single rounding gives
// ...001.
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
    // Fatal, so a fault ends the whole test here and the rows after it aren't tried; without a
    // successful read there would be no value worth comparing.
    ASSERT_EQ(ReadNumeral(c.text.data(), c.text.size(), value), fault::kNone) << c.name;
    // Comparing bits also tells 0 from -0, which compare equal as doubles.
    EXPECT_EQ(BitsOf(value), c.bits) << c.name << ": " << c.text;
  }
  // The overflow threshold is about 1.79769313486231580794E308. The table's 1.7976931348623158E308
  // lies just below it and still reads as DBL_MAX; one more in the last digit lies above it and
  // must be a fault, not an infinity or DBL_MAX.
  double value = 0;
  const std::string past = "1.7976931348623159E308";
  EXPECT_EQ(ReadNumeral(past.data(), past.size(), value), fault::kOverflow)
      << "past the tie with the end of the range";
}

// DBL_MAX, (2^53 - 1) * 2^971, in its 309 digits.
const std::string kDblMax =
    "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766"
    "878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328"
    "944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881"
    "250404026184124858368";
// The overflow threshold 2^1024 - 2^970, halfway from DBL_MAX to 2^1024.
const std::string kThreshold =
    "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587"
    "207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711"
    "531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093"
    "042880177904174497792";
// DBL_MAX - 2^970, halfway from DBL_MAX's even neighbour below to DBL_MAX.
const std::string kBelowDblMax =
    "179769313486231560835325876058105298516207002341652166261661174625869553267292326574530099287946"
    "549246750631490335877017522087105926987962906277604735569213290190919152394180476217125334960946"
    "356387261286640198029037799514183602981511756283727771403830521483963923935633133642802139091669"
    "457927874464075218944";
// 2^-1075, half the smallest subnormal: these 752 digits times 10^-1075.
const std::string kHalfSmallest =
    "247032822920623272088284396434110686182529901307162382212792841250337753635104375932649918180817"
    "996189898282347722858865463328355177969898199387398005390939063150356595155702263922908583924491"
    "051844359318028499365361525003193704576782492193656236698636584807570015857692699037063119282795"
    "585513329278343384093519780155312465972635795746227664652728272200563740064854999770965994704540"
    "208281662262378573934507363390079677619305775067401763246736009689513405355374585166611342237666"
    "786041621596804619144672918403005300575308490487653917113865916462395249126236538818796362393732"
    "804238910186723484976682350898633885879256283027559956575244555072551893136908362547791869486679"
    "94968324049705821028513185451396213837722826145437693412532098591327667236328125";
// (2^53 - 1) * 2^-1075, halfway from the largest subnormal to the smallest
// normal: these 768 digits times 10^-1075, as many as a midpoint of two doubles has.
const std::string kBelowNormal =
    "222507385850720113605740979670913197593481954635164564802342610972482222202107694551652952390813"
    "508791414915891303962110687008643869459464552765720740782062174337998814106326732925355228688137"
    "214901298112245145188984905722230728525513315575501591439747639798341180199932396254828901710708"
    "185069063066665599493827577257201576306269066333264756530000924588831643303777979186961204949739"
    "037782970490505108060994073026293712895895000358379996720725430436028407889577179615094551674824"
    "347103070260914462157228988025818254518032570701886087211312807951223342628836862232150377566662"
    "250398253433597456888442390026549819838548794829220689472168983109969836584681402285424333066033"
    "985088644580400103493397042756718644338377048603786162277173854562306587467901408672332763671875";

// The parentheses matter: with braces the string would be built from a list of characters instead
// of a count and a character. A negative count would turn into a huge size in the cast, so callers
// must pass zero or more.
std::string Repeat(char c, int count) { return std::string(static_cast<std::size_t>(count), c); }

// Like HardNumeral, but a row can also expect a fault. Rows that do so put 0 in bits merely to
// fill the place.
struct ExactNumeral {
  const char* name;
  std::string text;
  std::uint64_t bits;  // when no fault is expected
  // The default lets rows that read normally leave this out; only the overflow rows name a fault.
  FaultCode fault = fault::kNone;
};

// Most rows take a value exactly on a boundary and move it by a far digit, so a reader that
// ignores the tail gets them wrong. Digits added to a whole number with an exponent must be paid
// for in that exponent: kHalfSmallest has 752 digits at E-1075, and 100 zeros and a 1 make 853
// digits at E-1176. Lowering its final 5 to 4 and adding 300 nines gives a value just below the
// tie, at E-1375.
TEST(NumeralRounding, LongAndBoundaryNumeralsReadToTheirExactBits) {
  // Texts begun with a std::string, as GCC 12 misreads a literal + std::string
  // as an overlapping copy (-Wrestrict) on 32-bit targets.
  using namespace std::string_literals;
  // With 500 nines after the point this becomes the threshold less 10^-500, which must still round
  // down to DBL_MAX.
  std::string belowThreshold = kThreshold;
  belowThreshold.back() = '1';  // kThreshold - 1: it ends in 2
  // These are 54 digits, so 725 zeros and a 1 end at digit 780, and 726 zeros push the 1 to digit
  // 781. The digits added fall after the point and need no exponent.
  const std::string tie = "1.00000000000000011102230246251565404236316680908203125";  // 1 + 2^-53
  // In the &H and &O rows the significand is spelled out in bits. Thirteen F and an 8 are 53 ones,
  // and with 242 zeros make 256 hex digits, or 1024 bits: DBL_MAX. A C in place of the 8 adds a
  // 54th one, which is the threshold. In octal, 1, seventeen 7s and a 4 are again 53 ones, and a 6
  // in place of the 4 makes 54.
  const ExactNumeral cases[] = {
      {"DBL_MAX written out", kDblMax, 0x7fefffffffffffffull},
      {"DBL_MAX, then 243 zeros and 49999 after the point", kDblMax + "." + Repeat('0', 243) + "49999",
       0x7fefffffffffffffull},
      {"DBL_MAX in a long fraction, negative", "-."s + Repeat('0', 100) + kDblMax + "E409",
       0xffefffffffffffffull},
      {"DBL_MAX with blanks inside", kDblMax.substr(0, 100) + " \t" + kDblMax.substr(100) + "\r\n.0",
       0x7fefffffffffffffull},
      {"just below the overflow threshold, by a tail of nines", belowThreshold + "." + Repeat('9', 500),
       0x7fefffffffffffffull},
      {"the overflow threshold, a tie that goes to 2^1024", kThreshold, 0, fault::kOverflow},
      {"the threshold and a 1 500 places after the point", kThreshold + "." + Repeat('0', 499) + "1", 0,
       fault::kOverflow},
      {"the tie below DBL_MAX, to the even neighbour", kBelowDblMax, 0x7feffffffffffffeull},
      {"that tie and a 1 600 places after the point", kBelowDblMax + "." + Repeat('0', 599) + "1",
       0x7fefffffffffffffull},
      {"half the smallest subnormal, a tie to the even 0", kHalfSmallest + "E-1075", 0},
      {"that tie and a 1 as the 853rd digit", kHalfSmallest + Repeat('0', 100) + "1E-1176", 1},
      {"that tie, negative, and a 1 as the 853rd digit",
       "-"s + kHalfSmallest + Repeat('0', 100) + "1E-1176", 0x8000000000000001ull},
      {"just below that tie, by a tail of nines",
       kHalfSmallest.substr(0, kHalfSmallest.size() - 1) + "4" + Repeat('9', 300) + "E-1375", 0},
      {"the tie between the largest subnormal and the smallest normal", kBelowNormal + "E-1075",
       0x0010000000000000ull},
      {"just below it, by a tail of nines",
       kBelowNormal.substr(0, kBelowNormal.size() - 1) + "4" + Repeat('9', 100) + "E-1175",
       0x000fffffffffffffull},
      {"1 + 2^-53, a tie, and a 1 as the 780th digit, the last one kept", tie + Repeat('0', 725) + "1",
       0x3ff0000000000001ull},
      {"that tie and a 1 as the 781st digit, the first one dropped", tie + Repeat('0', 726) + "1",
       0x3ff0000000000001ull},
      {"that tie and a 1 as the 2000th digit", tie + Repeat('0', 1945) + "1", 0x3ff0000000000001ull},
      {"2^53 + 1, a tie, to the even 2^53", "9007199254740993", 0x4340000000000000ull},
      {"19 digits a hair above a midpoint: only a division's remainder shows it",
       "8000000000000214051E-18", 0x4020000000000079ull},
      {"2^53 + 1 and a 1 700 places after the point", "9007199254740993."s + Repeat('0', 699) + "1",
       0x4340000000000001ull},
      {"a third in 800 digits", "0."s + Repeat('3', 800), 0x3fd5555555555555ull},
      {"one in 1201 digits", "1"s + Repeat('0', 1200) + "E-1200", 0x3ff0000000000000ull},
      {"44 after 1000 leading zeros", Repeat('0', 1000) + "44", 0x4046000000000000ull},
      {"a tenth after 400 zeros past the point", "0."s + Repeat('0', 400) + "1E400",
       0x3fb999999999999aull},
      {"pi to 100 places",
       "3."
       "141592653589793238462643383279502884197169399375105820974944592307816406286208998628034825342117"
       "06"
       "79",
       0x400921fb54442d18ull},
      {"&H DBL_MAX", "&HFFFFFFFFFFFFF8"s + Repeat('0', 242), 0x7fefffffffffffffull},
      {"&H the overflow threshold", "&HFFFFFFFFFFFFFC"s + Repeat('0', 242), 0, fault::kOverflow},
      {"&H just below the threshold", "&HFFFFFFFFFFFFFB"s + Repeat('F', 242), 0x7fefffffffffffffull},
      {"&H 1 after 300 leading zeros", "&H"s + Repeat('0', 300) + "1", 0x3ff0000000000000ull},
      {"&H 2^53 + 1 past 64 bits, a tie, and a 1 far below", "&H20000000000001"s + Repeat('0', 30) + "1",
       0x4b00000000000001ull},
      {"&O 2^53 + 1, a tie, to the even 2^53", "&O400000000000000001", 0x4340000000000000ull},
      {"&O DBL_MAX", "&O1"s + Repeat('7', 17) + "4" + Repeat('0', 323), 0x7fefffffffffffffull},
      {"&O the overflow threshold", "&O1"s + Repeat('7', 17) + "6" + Repeat('0', 323), 0,
       fault::kOverflow},
  };
  for (const ExactNumeral& c : cases) {
    double value = 0;
    // The name alone is printed, as the texts run to hundreds of digits.
    ASSERT_EQ(ReadNumeral(c.text.data(), c.text.size(), value), c.fault) << c.name;
    // After an expected fault the value isn't looked at, so nothing is asserted about what a
    // failed read leaves in it.
    if (c.fault == fault::kNone) {
      EXPECT_EQ(BitsOf(value), c.bits) << c.name;
    }
  }
}

// The short path (up to 19 digits, powers of ten up to 10^19 either way) gives
// what the long one of many limbs gives, on its corners and a spread between.
TEST(NumeralRounding, ShortAndLongPathsAgree) {
  // Builds whole * 10^e directly as a DecimalNumeral, without going through ReadNumeral, and
  // converts it both ways. A failed ASSERT in a lambda returns from the lambda only, so the loops
  // below go on to their next case. The digits must fit in numeral.digits; the callers pass 19 at
  // most.
  const auto expectAgreement = [](std::uint64_t whole, int e, bool negative) {
    DecimalNumeral numeral;
    const std::string digits = std::to_string(whole);
    numeral.negative = negative;
    numeral.digitCount = static_cast<int>(digits.size());
    // Copies the digit characters without a terminating zero; digitCount alone marks their end.
    std::memcpy(numeral.digits, digits.data(), digits.size());
    // The point's place is counted from in front of the first digit: 44 with e = -1 has two digits
    // and pointExponent 1, that is 0.44 * 10^1 = 4.4.
    numeral.pointExponent = numeral.digitCount + e;
    double viaShort = 0;
    double viaLong = 0;
    const FaultCode shortCode = DecimalToDouble(numeral, viaShort);
    // The fault codes are compared first, so that the bits below are those of two conversions that
    // ended alike.
    ASSERT_EQ(shortCode, DecimalToDoubleByLongPath(numeral, viaLong)) << digits << "E" << e;
    ASSERT_EQ(BitsOf(viaShort), BitsOf(viaLong)) << digits << "E" << e;
  };
  const std::uint64_t corners[] = {1,
                                   9,
                                   4503599627370497ull,  // 2^52 + 1
                                   9007199254740993ull,  // 2^53 + 1, a tie
                                   9007199254740995ull,
                                   1234567890123456789ull,
                                   9999999999999999999ull,
                                   8000000000000214051ull};  // by 10^-18 a hair above a midpoint
  // Each corner meets every exponent from -19 to 19, both ends of the short path's range included.
  for (const std::uint64_t whole : corners) {
    // Odd exponents get the minus sign. The test is against 0, not 1, because the remainder of a
    // negative odd number is -1 in C++.
    for (int e = -19; e <= 19; ++e) expectAgreement(whole, e, e % 2 != 0);
  }
  // A fixed sequence: the same cases on every machine.
  std::mt19937_64 random(27);
  for (int i = 0; i < 20000; ++i) {
    // The length is drawn first, so short numbers come up as often as long ones; a whole number
    // drawn at once from the full range would nearly always have 18 or 19 digits.
    const int digits = 1 + static_cast<int>(random() % 19);
    // A leading digit of 1 to 9 makes the number exactly as long as drawn.
    std::uint64_t whole = 1 + random() % 9;
    // Can't wrap: nineteen nines, the largest result, are below 2^64, about 1.8 * 10^19. A 20th
    // digit could overflow.
    for (int d = 1; d < digits; ++d) whole = whole * 10 + random() % 10;
    // The remainder is 0 to 38, so the exponent spans -19 to 19 as in the corner loop.
    expectAgreement(whole, static_cast<int>(random() % 39) - 19, (random() & 1) != 0);
  }
}

}  // namespace
}  // namespace velta
