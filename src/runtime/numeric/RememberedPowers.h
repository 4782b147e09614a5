#pragma once
#include <cstdint>

#include "runtime/FaultCodes.h"
#include "runtime/numeric/Arithmetic.h"
#include "runtime/numeric/DoubleFields.h"

// The power with its store to double, remembered by the bit patterns of its two
// operands. The search meets a few thousand distinct pairs hundreds of
// thousands of times; each outcome is a pure function of the two patterns, so
// one computed once stands for every later meeting of the same pair, whatever
// the order in which they come.
namespace velta {

// x ^ y computed and stored to double: the general way, which every remembered
// outcome comes from. Faults 5 and 6; on a fault `out` is left as it was.
FaultCode PowerStored(double x, double y, double& out);

class RememberedPowers {
 public:
  RememberedPowers();
  RememberedPowers(const RememberedPowers&) = delete;
  RememberedPowers& operator=(const RememberedPowers&) = delete;

  // What PowerStored gives, the fault code included.
  FaultCode Raise(double x, double y, double& out) {
    RecordOperands('^', x, y);
    const std::uint64_t xBits = BitsOf(x);
    const std::uint64_t yBits = BitsOf(y);
    const std::uint32_t place = PlaceOf(xBits, yBits);
    const Entry& entry = entries_[place];
    if (entry.x != xBits || entry.y != yBits) [[unlikely]]
      return RaiseFurther(x, y, place, out);
    return Outcome(entry, out);
  }

  // Entries in use; a pair that finds no free entry within its run of places
  // is simply computed each time.
  int RememberedCount() const { return count_; }

 private:
  struct Entry {
    std::uint64_t x;
    std::uint64_t y;
    std::uint64_t outcome;  // the stored double's bits, or a fault as a NaN
  };
  static constexpr int kIndexBits = 14;
  static constexpr int kEntries = 1 << kIndexBits;  // twice the pairs of the whole search
  static constexpr int kProbes =
      32;  // the run of places a pair may take: room for every pair of the search

  // An outcome that no variable can hold, a NaN, is a fault, its code in the
  // low bits; every stored result is finite.
  static constexpr std::uint64_t kFaultOutcome = kDoubleExponentField;

  // The two patterns mixed so that small whole numbers, whose low bits are all
  // zero, still spread over the table.
  static std::uint32_t PlaceOf(std::uint64_t x, std::uint64_t y) {
    const std::uint64_t mixed = (x ^ (y * 0x9E3779B97F4A7C15ULL)) * 0xBF58476D1CE4E5B9ULL;
    return static_cast<std::uint32_t>(mixed >> (64 - kIndexBits));
  }

  static FaultCode Outcome(const Entry& entry, double& out) {
    if ((entry.outcome & kFaultOutcome) == kFaultOutcome) {
      return static_cast<FaultCode>(entry.outcome & 0xFFFF);
    }
    out = DoubleOfBits(entry.outcome);
    return fault::kNone;
  }

  // The pair is not at its own place: the next places, then the power itself.
  FaultCode RaiseFurther(double x, double y, std::uint32_t place, double& out);

  Entry entries_[kEntries];
  int count_ = 0;
};

}  // namespace velta
