#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/CandidateGenerator.h"

namespace velta::bench {

// How one evaluation of a candidate went, decided once before any timing.
enum class Outcome : std::uint8_t {
  NoFault,  // evalError 0 and nothing skipped at the outermost level
  SkippedOutermost,  // evalError 0, but a faulting step at the outermost level was skipped
  Captured,  // a fault or an unfit argument recorded in evalError
};

// Every candidate of the search, all 17 solution sets in visiting order, built
// once: their evaluation and display texts packed end to end, and the outcome of
// each. Shared by all benchmarks of the binary.
class CandidateCorpus {
 public:
  static const CandidateCorpus& Get();

  std::size_t Size() const { return outcomes_.size(); }
  std::string_view EvalTextOf(std::size_t i) const { return Slice(evalBytes_, evalStart_, i); }
  std::string_view DisplayTextOf(std::size_t i) const { return Slice(displayBytes_, displayStart_, i); }
  Outcome OutcomeOf(std::size_t i) const { return outcomes_[i]; }

  // The candidates with one outcome, in search order.
  const std::vector<std::uint32_t>& WithOutcome(Outcome outcome) const {
    return byOutcome_[static_cast<std::size_t>(outcome)];
  }

 private:
  CandidateCorpus();
  static std::string_view Slice(const std::string& bytes, const std::vector<std::uint32_t>& start,
                                std::size_t i) {
    return std::string_view(bytes).substr(start[i], start[i + 1] - start[i]);
  }

  std::string evalBytes_;
  std::string displayBytes_;
  std::vector<std::uint32_t> evalStart_;  // Size() + 1 offsets
  std::vector<std::uint32_t> displayStart_;  // Size() + 1 offsets
  std::vector<Outcome> outcomes_;
  std::vector<std::uint32_t> byOutcome_[3];
};

constexpr std::size_t kCandidateCount = static_cast<std::size_t>(kSolutionSetCount) * kCandidatesPerSet;

// Room for the longest evaluation text (33 bytes) and the block writes past its
// end that BuildCandidate may make.
constexpr std::size_t kEvalBufferSize = 64;
static_assert(33 + kCandidateTextSlack <= kEvalBufferSize);

}  // namespace velta::bench
