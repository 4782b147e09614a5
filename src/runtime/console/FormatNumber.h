#pragma once
#include <cstddef>
#include <string_view>

// The text form of a number, the one way every number reaches the console or
// the report file.
namespace velta {

enum class NumberKind { Integer16, Single, Double };

// The text form of a number: sign position (blank or "-"), then the digits.
struct NumberText {
  char bytes[40];
  int length = 0;
  std::string_view View() const { return {bytes, static_cast<std::size_t>(length)}; }
};

NumberText FormatNumber(double value, NumberKind kind);

}  // namespace velta
