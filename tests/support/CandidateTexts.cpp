/*
 * Lists the evaluator text of each candidate, set by set and in position order, building each one
 * directly from its indices.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "search/CandidateGenerator.h"

namespace velta::test {

// Position p of set s lands at index (s - 1) * kCandidatesPerSet + p - 1, so set 2 starts at index
// kCandidatesPerSet.
std::vector<std::string> CandidateTexts() {
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(kSolutionSetCount) * kCandidatesPerSet);
  for (int set = 1; set <= kSolutionSetCount; ++set) {
    for (int position = 1; position <= kCandidatesPerSet; ++position) {
      const CandidateIndices in = IndicesOfPosition(position);
      char evalText[64];
      std::int16_t evalLength = 0;
      DisplayText displayText;
      BuildCandidate(kOperatorAlphabet, set, in.a, in.b, in.c, in.f1, in.f2, in.f3, in.f4, evalText,
                     evalLength, displayText);
      texts.emplace_back(evalText, static_cast<std::size_t>(evalLength));
    }
  }
  return texts;
}

}  // namespace velta::test
