/*
 * Turns a number into a sign position and decimal digits. Integers are printed directly; other
 * kinds are expanded to 16 digits, rounded to the kind's precision and stripped of trailing zeros.
 * The digits left and their power of ten then choose between plain and exponent form.
 */
#include "runtime/console/FormatNumber.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/numeric/SixteenDigits.h"

namespace velta {

namespace {

struct KindRules {
  int digits;
  char exponentLetter;
};

KindRules RulesOf(NumberKind kind) {
  return kind == NumberKind::Single ? KindRules{7, 'E'} : KindRules{15, 'D'};
}

}  // namespace

NumberText FormatNumber(double value, NumberKind kind) {
  NumberText out;
  auto put = [&out](char c) { out.bytes[out.length++] = c; };
  // A Single is widened from its own format first: the sign is that of the single.
  if (kind == NumberKind::Single) value = static_cast<double>(static_cast<float>(value));
  // Negative zero is not below zero and gets the blank, as does a negative Single that the
  // narrowing turned into zero.
  put(value < 0 ? '-' : ' ');
  if (kind == NumberKind::Integer16) {
    char digits[8];
    const int n = std::snprintf(digits, sizeof digits, "%d", std::abs(static_cast<int>(value)));
    for (int i = 0; i < n; ++i) put(digits[i]);
    return out;
  }
  const KindRules rules = RulesOf(kind);
  const double magnitude = std::fabs(value);

  char digits[16] = "0";
  int n = 1;
  int exponent = 0;  // power of ten of the first digit
  if (magnitude != 0) {
    // The 16-digit expansion, then rounding to P digits with carry.
    const SixteenDigits expansion = ExpandToSixteenDigits(magnitude);
    std::memcpy(digits, expansion.digits, sizeof digits);
    exponent = expansion.exponent;
    n = rules.digits;
    // The first digit beyond the precision decides the rounding, index 7 for a Single and 15 for a
    // Double.
    if (digits[n] >= '5') {
      int i = n - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      // The carry ran off the front: 9999999 becomes 1000000, one power of ten higher.
      if (i < 0) {
        digits[0] = '1';
        for (int k = 1; k < n; ++k) digits[k] = '0';
        ++exponent;
      } else {
        ++digits[i];
      }
    }
    while (n > 1 && digits[n - 1] == '0') --n;
  }
  const int e = exponent - (n - 1);  // power of ten of the last digit
  const int p = rules.digits;
  // Plain form needs both limits. As a Single, .1234567 has e = -7 and stays plain, .01234567 has
  // e = -8 and becomes 1.234567E-02, and 12345678 has e + n = 8 and becomes 1.234568E+07.
  if (std::abs(e) <= p && e + n <= p) {
    if (e + n > 0) {
      const int whole = e + n;
      for (int i = 0; i < whole; ++i) put(i < n ? digits[i] : '0');
      if (e < 0) {
        put('.');
        for (int i = whole; i < n; ++i) put(digits[i]);
      }
    } else {
      put('.');
      for (int i = 0; i < -(e + n); ++i) put('0');
      for (int i = 0; i < n; ++i) put(digits[i]);
    }
    return out;
  }
  put(digits[0]);
  if (n > 1) {
    put('.');
    for (int i = 1; i < n; ++i) put(digits[i]);
  }
  put(rules.exponentLetter);
  const int x = e + n - 1;
  put(x < 0 ? '-' : '+');
  char exponentDigits[8];
  const int m = std::snprintf(exponentDigits, sizeof exponentDigits, "%02d", std::abs(x));
  for (int i = 0; i < m; ++i) put(exponentDigits[i]);
  return out;
}

}  // namespace velta
