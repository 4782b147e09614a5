#pragma once
#include <cstddef>

#include "runtime/FaultCodes.h"

// Numerals: the text of a number read as the nearest double.
namespace velta {

// The numeric value of the numeral at the start of text. Reading stops at the
// first byte that cannot continue it; consumed (optional) receives how many bytes
// belong to the numeral. A value beyond the double range is fault 6.
FaultCode ReadNumeral(const char* text, std::size_t length, double& value,
                      std::size_t* consumed = nullptr);

}  // namespace velta
