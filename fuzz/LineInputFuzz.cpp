// Arbitrary bytes as a typed line and as the text of a numeral.
//
// ReadNumeral is checked against a model of the numeral syntax whose value comes
// from the C library's correctly rounded conversions: every numeral must read as
// that nearest double, and the faults must agree.
//
// ParseNumberLine's valid values are printed as a Single and read back. Seven
// digits cannot tell apart every pair of neighbouring floats (near 1.0 eight
// floats share one seven-digit decimal), so the exact round trip is required only
// for floats that some decimal of at most seven digits reads as, which covers
// every number a person types with up to seven digits; every other float must come
// back within half a unit of the seventh digit.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/FaultCodes.h"
#include "runtime/console/ConsoleOut.h"
#include "runtime/input/LineInput.h"
#include "runtime/numeric/Numeric.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "LineInputFuzz: %s for \"%.*s\"\n", what, static_cast<int>(text.size()),
               text.data());
  std::abort();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsInnerBlank(char c) { return IsLeadingBlank(c) || c == '\r'; }
bool IsExponentLetter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }
int DigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// What the numeral syntax makes of a text: how many bytes belong to the numeral
// and a clean spelling of it for the C library.
struct NumeralModel {
  std::size_t consumed = 0;
  bool radix = false;
  int bitsPerDigit = 0;
  std::string digits;  // radix digits without leading zeros, or the decimal text
  bool anyDigit = false;
};

NumeralModel ModelNumeral(std::string_view text) {
  NumeralModel model;
  std::size_t pos = 0;
  while (pos < text.size() && IsLeadingBlank(text[pos])) ++pos;
  if (pos < text.size() && text[pos] == '&') {
    model.radix = true;
    model.bitsPerDigit = 3;
    ++pos;
    if (pos < text.size() && (text[pos] == 'H' || text[pos] == 'h')) {
      model.bitsPerDigit = 4;
      ++pos;
    } else if (pos < text.size() && (text[pos] == 'O' || text[pos] == 'o')) {
      ++pos;
    }
    const int radix = 1 << model.bitsPerDigit;
    for (; pos < text.size(); ++pos) {
      const int d = DigitValue(text[pos]);
      if (d < 0 || d >= radix) break;
      if (!model.digits.empty() || d != 0) model.digits.push_back(text[pos]);
    }
    model.consumed = pos;
    return model;
  }
  std::string& clean = model.digits;
  std::size_t end = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    clean.push_back(text[pos]);
    end = ++pos;
  }
  bool point = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    // Before the sign, point or first digit only the leading blanks count.
    if (IsInnerBlank(c) && end != 0) continue;
    if (c == '.' && !point) {
      point = true;
    } else if (IsDigit(c)) {
      model.anyDigit = true;
    } else {
      break;
    }
    clean.push_back(c);
    end = pos + 1;
  }
  // Blanks between the letter and the exponent's sign or first digit are ignored.
  std::size_t afterLetter = pos + 1;
  while (afterLetter < text.size() && IsInnerBlank(text[afterLetter])) ++afterLetter;
  if (pos < text.size() && IsExponentLetter(text[pos]) && afterLetter < text.size() &&
      (text[afterLetter] == '+' || text[afterLetter] == '-' || IsDigit(text[afterLetter]))) {
    clean.push_back('e');
    pos = afterLetter;
    if (text[pos] == '+' || text[pos] == '-') clean.push_back(text[pos++]);
    end = pos;
    bool anyExponentDigit = false;
    for (; pos < text.size(); ++pos) {
      if (IsInnerBlank(text[pos])) continue;
      if (!IsDigit(text[pos])) break;
      // Leading zeros dropped so that a long run of them cannot hide the digits.
      if (anyExponentDigit || text[pos] != '0') {
        clean.push_back(text[pos]);
        anyExponentDigit = true;
      }
      end = pos + 1;
    }
    if (!anyExponentDigit) clean.push_back('0');
    // Past this many digits the exponent is out of reach of any double anyway.
    const std::size_t e = clean.rfind('e');
    const std::size_t firstDigit = clean[e + 1] == '+' || clean[e + 1] == '-' ? e + 2 : e + 1;
    if (clean.size() - firstDigit > 9) clean.replace(firstDigit, std::string::npos, "999999999");
  }
  model.consumed = end;
  return model;
}

bool SameNumber(double a, double b) { return a == b; }  // -0 and +0 alike

void CheckNumeral(std::string_view text) {
  double value = 0;
  std::size_t consumed = 0;
  const velta::FaultCode code = velta::ReadNumeral(text.data(), text.size(), value, &consumed);
  if (code != velta::fault::kNone && code != velta::fault::kOverflow) {
    Fail("ReadNumeral raised neither 0 nor 6", text);
  }
  const NumeralModel model = ModelNumeral(text);
  if (code == velta::fault::kNone) {
    if (!std::isfinite(value)) Fail("ReadNumeral gave no finite value", text);
    if (consumed != model.consumed) Fail("ReadNumeral consumed another length", text);
    // The numeral's value depends on its own bytes alone.
    double again = 0;
    std::size_t consumedAgain = 0;
    if (velta::ReadNumeral(text.data(), consumed, again, &consumedAgain) != velta::fault::kNone ||
        std::memcmp(&again, &value, sizeof value) != 0 || consumedAgain != consumed) {
      Fail("the numeral alone reads differently", text);
    }
  }

  double expected = 0;
  bool expectOverflow = false;
  if (model.radix) {
    std::size_t bits = 0;
    if (!model.digits.empty()) {
      bits = (model.digits.size() - 1) * static_cast<std::size_t>(model.bitsPerDigit);
      for (int first = DigitValue(model.digits[0]); first != 0; first >>= 1) ++bits;
    }
    if (bits > 1024) {
      expectOverflow = true;
    } else if (model.bitsPerDigit == 4) {
      expected = std::strtod(("0x" + (model.digits.empty() ? std::string("0") : model.digits)).c_str(),
                             nullptr);
      expectOverflow = !std::isfinite(expected);
    } else if (bits <= 63) {
      expected = static_cast<double>(
          std::strtoull(model.digits.empty() ? "0" : model.digits.c_str(), nullptr, 8));
    } else {
      return;  // long octal numerals: only the checks above
    }
  } else if (!model.anyDigit) {
    expected = 0;
  } else {
    expected = std::strtod(model.digits.c_str(), nullptr);
    expectOverflow = !std::isfinite(expected);
  }

  if (expectOverflow != (code == velta::fault::kOverflow)) Fail("the overflow fault is wrong", text);
  if (code == velta::fault::kNone && !SameNumber(value, expected)) {
    Fail("the numeral is not read as the nearest double", text);
  }
}

// The power of ten of the leading digit of a positive finite value.
int DecimalExponent(long double magnitude) {
  char text[48];
  std::snprintf(text, sizeof text, "%.20Le", magnitude);
  return std::atoi(std::strchr(text, 'e') + 1);
}

void CheckLineRoundTrip(std::string_view text) {
  float value = 0;
  const velta::NumberLineResult result = velta::ParseNumberLine(text, value);
  if (result != velta::NumberLineResult::Valid) return;
  if (!std::isfinite(value)) Fail("a valid line gave no finite value", text);

  const velta::NumberText printed = velta::FormatNumber(value, velta::NumberKind::Single);
  std::string_view form = printed.View();
  if (form.empty() || (form[0] != ' ' && form[0] != '-')) {
    Fail("the text form has no sign position", text);
  }
  if (form[0] == ' ') form.remove_prefix(1);

  float back = 0;
  if (velta::ParseNumberLine(form, back) != velta::NumberLineResult::Valid) {
    Fail("the printed form of a valid value is no valid line", text);
  }

  // Reachable from a decimal of at most seven digits: then it must come back.
  char nearest[32];
  std::snprintf(nearest, sizeof nearest, "%.6e", static_cast<double>(value));
  if (std::strtof(nearest, nullptr) == value) {
    if (back != value) Fail("the printed form does not read back to the same float", text);
    return;
  }
  double printedValue = 0;
  if (velta::ReadNumeral(form.data(), form.size(), printedValue) != velta::fault::kNone) {
    Fail("the printed form does not read", text);
  }
  const long double magnitude = std::fabs(static_cast<long double>(value));
  const int x = DecimalExponent(magnitude);
  // Half a unit of the seventh digit, the 16-digit expansion's own rounding and
  // the double that the printed text reads as.
  const long double bound = 5 * std::pow(10.0L, x - 7) + 5 * std::pow(10.0L, x - 16) +
                            std::fabs(static_cast<long double>(printedValue)) * 0x1p-52L;
  const long double error =
      std::fabs(static_cast<long double>(printedValue) - static_cast<long double>(value));
  if (error > bound * (1 + 1e-9L)) {
    Fail("the printed form is further than half a unit of its last digit", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckNumeral(text);
  CheckLineRoundTrip(text);
  return 0;
}
