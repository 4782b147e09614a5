/*
 * Reserves one block for all slots and fills a slot once an offered value has passed the header's
 * tests. Until CreateSolutionTable succeeds the limit stays 0, so every offer is turned away. An
 * accepted value is echoed if there is a console, then stored and counted.
 */
#include "results/SolutionTable.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/console/ConsoleOut.h"

namespace velta {

namespace {
void* StandardSlotAllocator(std::size_t bytes) { return std::calloc(bytes, 1); }
SlotAllocator slotAllocator = StandardSlotAllocator;
}  // namespace

void SetSlotAllocator(SlotAllocator allocator) {
  slotAllocator = allocator != nullptr ? allocator : StandardSlotAllocator;
}

// A swapped-in allocator must return memory that std::free accepts.
SolutionTable::~SolutionTable() { std::free(slots_); }

FaultCode SolutionTable::CreateSolutionTable(std::int16_t targetCount, ConsoleOut* console) {
  void* block = slotAllocator(static_cast<std::size_t>(targetCount) * kSlotWidth);
  if (block == nullptr) return fault::kOutOfMemory;
  slots_ = static_cast<char*>(block);
  targetCount_ = targetCount;
  limit_ = targetCount;
  console_ = console;
  foundCount = 0;
  return fault::kNone;
}

void SolutionTable::StoreSolution(char* slot, double value, std::string_view displayText) {
  if (console_ != nullptr) {
    console_->WriteNumber(value, NumberKind::Double);
    console_->WriteText("= ");
    console_->WriteText(displayText);
    console_->WriteLineEnd();
  }
  // A 40-byte text keeps its first 32 bytes; a 3-byte one gets 29 blanks, whose padding also
  // overwrites the zero bytes that mark a free slot.
  const std::size_t length = displayText.size() < kSlotWidth ? displayText.size() : kSlotWidth;
  std::memcpy(slot, displayText.data(), length);
  std::memset(slot + length, ' ', kSlotWidth - length);
  ++foundCount;
}

}  // namespace velta
