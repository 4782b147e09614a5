/*
 * Turns a set number and seven 1-based indices into the evaluation and display texts of one
 * candidate, and a running position back into those indices. The set number picks one compiled
 * builder out of a table filled at compile time, so a set outside 1..17 would index past it.
 */
#include "search/CandidateGenerator.h"

#include <array>
#include <utility>

namespace velta {

namespace {

using BuildFn = void (*)(std::string_view operatorAlphabet, const CandidateIndices& at, char* evalText,
                         std::int16_t& evalLength, DisplayText& displayText);

template <int... kSets>
constexpr std::array<BuildFn, sizeof...(kSets)> BuildTable(std::integer_sequence<int, kSets...>) {
  return {candidate::BuildAt<kSets>...};
}
constexpr auto kBuildAt = BuildTable(std::make_integer_sequence<int, kSolutionSetCount>{});

}  // namespace

void BuildCandidate(std::string_view operatorAlphabet, int setNumber, int a, int b, int c, int f1,
                    int f2, int f3, int f4, char* evalText, std::int16_t& evalLength,
                    DisplayText& displayText) {
  kBuildAt[setNumber - 1](operatorAlphabet, CandidateIndices{a, b, c, f1, f2, f3, f4}, evalText,
                          evalLength, displayText);
}

CandidateIndices IndicesOfPosition(int position) {
  // Peels off the fastest index first: position 257 leaves 256, all four forms come out 1, and c
  // becomes 2.
  int rest = position - 1;
  CandidateIndices in{};
  in.f4 = rest % 4 + 1;
  rest /= 4;
  in.f3 = rest % 4 + 1;
  rest /= 4;
  in.f2 = rest % 4 + 1;
  rest /= 4;
  in.f1 = rest % 4 + 1;
  rest /= 4;
  in.c = rest % 5 + 1;
  rest /= 5;
  in.b = rest % 5 + 1;
  rest /= 5;
  in.a = rest + 1;
  return in;
}

}  // namespace velta
