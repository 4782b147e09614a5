#include "runtime/numeric/RememberedPowers.h"

#include "runtime/numeric/Extended.h"
#include "runtime/numeric/Power.h"

namespace velta {

namespace {
// A free entry's operands: a NaN, which is never an operand.
constexpr std::uint64_t kFreeOperand = kDoubleExponentField | 1;
}  // namespace

FaultCode PowerStored(double x, double y, double& out) {
  Extended result;
  if (const FaultCode f = Power(x, y, result)) return f;
  return StoreDouble(result, out);
}

RememberedPowers::RememberedPowers() {
  for (Entry& entry : entries_) entry = Entry{kFreeOperand, kFreeOperand, 0};
}

FaultCode RememberedPowers::RaiseFurther(double x, double y, std::uint32_t place, double& out) {
  const std::uint64_t xBits = BitsOf(x);
  const std::uint64_t yBits = BitsOf(y);
  // Entries are only ever added at the first free place of a pair's run, so
  // the run ends the search for it.
  Entry* free = nullptr;
  for (int probe = 0; probe < kProbes; ++probe, place = (place + 1) % kEntries) {
    Entry& entry = entries_[place];
    if (entry.x == xBits && entry.y == yBits) return Outcome(entry, out);
    if (entry.x == kFreeOperand) {
      free = &entry;
      break;
    }
  }
  double result = 0;
  const FaultCode f = PowerStored(x, y, result);
  if (free != nullptr) {
    const std::uint64_t outcome =
        f != fault::kNone ? kFaultOutcome | static_cast<std::uint16_t>(f) : BitsOf(result);
    *free = Entry{xBits, yBits, outcome};
    ++count_;
  }
  if (f == fault::kNone) out = result;
  return f;
}

}  // namespace velta
