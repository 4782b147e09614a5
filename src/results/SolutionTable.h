#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "runtime/FaultCodes.h"
#include "runtime/numeric/Conversions.h"

namespace velta {

class ConsoleOut;

constexpr std::size_t kSlotWidth = 32;

// Obtains the zero-filled block of slots; tests swap it to make the reservation fail.
using SlotAllocator = void* (*)(std::size_t bytes);
void SetSlotAllocator(SlotAllocator allocator);  // nullptr: the standard one

// N fixed-width slots, one for each whole number 1..N, in one block. A free slot
// is all zero bytes; a solved one holds a display text padded with blanks.
class SolutionTable {
 public:
  SolutionTable() = default;
  SolutionTable(const SolutionTable&) = delete;
  SolutionTable& operator=(const SolutionTable&) = delete;
  ~SolutionTable();

  // Fault 7 when the block cannot be obtained.
  FaultCode CreateSolutionTable(std::int16_t targetCount, ConsoleOut* console);

  // Accepts a value that is exactly a whole number 1..N with a free slot: echoes
  // it, stores the display text and counts it. The tests have no effects, so
  // their order is free: the error and the range first, here, since they turn
  // most candidates away; a value of at least 1 is also at least 0.
  void OfferSolution(double value, std::int16_t evalError, std::string_view displayText) {
    OfferSolution(value, evalError, [displayText] { return displayText; });
  }

  // The same for a display text that displayText() makes, only once the value
  // has earned its slot.
  template <typename MakeDisplayText>
  requires std::is_invocable_v<MakeDisplayText&>
  [[gnu::always_inline]] void OfferSolution(double value, std::int16_t evalError,
                                            MakeDisplayText&& displayText) {
    if (evalError != 0) return;
    if (!(value >= 1.0) || !(value <= limit_)) return;
    if (!IsWhole(value)) return;
    // Whole and within 1..N: the conversion is exact and cannot fault.
    char* const slot = SlotOf(static_cast<std::int16_t>(value));
    if (slot[0] != '\0') return;  // the first find keeps the slot
    StoreSolution(slot, value, displayText());
  }

  // The 32 bytes of slot k, 1 <= k <= N.
  std::string_view SlotText(std::int16_t k) const { return {SlotOf(k), kSlotWidth}; }

  std::int16_t foundCount = 0;
  std::int16_t TargetCount() const { return targetCount_; }

 private:
  char* SlotOf(std::int16_t k) const { return slots_ + (static_cast<std::size_t>(k) - 1) * kSlotWidth; }

  // The echo, the store and the count of an accepted value.
  void StoreSolution(char* slot, double value, std::string_view displayText);

  char* slots_ = nullptr;
  std::int16_t targetCount_ = 0;
  double limit_ = 0;  // N as a double
  ConsoleOut* console_ = nullptr;
};

}  // namespace velta
