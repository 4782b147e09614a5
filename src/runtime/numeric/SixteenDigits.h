#pragma once

// The first 16 significant digits of a double's exact decimal expansion, by the
// program's own whole-number arithmetic, so that a number's text is the same
// on every machine.
namespace velta {

struct SixteenDigits {
  char digits[16];  // as characters, the first not '0'
  int exponent;  // the power of ten of the first digit
};

// For a finite magnitude above 0: rounded to nearest at the 16th digit, an
// exact tie to the even digit. A carry out of the first digit gives 1 and 15
// zeros, one power of ten higher.
SixteenDigits ExpandToSixteenDigits(double magnitude);

}  // namespace velta
