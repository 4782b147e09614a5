#pragma once
// The numeric rules of the evaluator, the room's front header. Every step is
// the exact result rounded once to the extended format (a 64-bit significand)
// and once more to double when it is stored, computed by the program's own
// code, so that every machine gives the same bits:
//   DoubleFields.h  a double's bit pattern taken apart and put together
//   Wide128.h       128-bit integers, the bit scans, the integer square root
//   Extended.h      the extended format, its rounding and the store to double
//   Arithmetic.h    the four operators
//   SquareRoot.h    the square root
//   Conversions.h   whole numbers and the integer conversions
//   Power.h         the power (Limbs.h, PowerTables.h and GeneralPower.h below it)
//   RememberedPowers.h  the power stored to double, remembered by its operands
//   Numeral.h       numerals read as doubles (DecimalToDouble.h below it)
//   SixteenDigits.h a double's first 16 decimal digits, for its text
//   (Limbs.h and DecimalScaling.h: the exact whole numbers of both)
#include "runtime/numeric/Arithmetic.h"
#include "runtime/numeric/Conversions.h"
#include "runtime/numeric/DoubleFields.h"
#include "runtime/numeric/Extended.h"
#include "runtime/numeric/Numeral.h"
#include "runtime/numeric/Power.h"
#include "runtime/numeric/RememberedPowers.h"
#include "runtime/numeric/SixteenDigits.h"
#include "runtime/numeric/SquareRoot.h"
