#pragma once
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "search/CandidateTemplates.h"

namespace velta {

enum class TermForm { Plain = 1, SquareRoot = 2, Factorial = 3, Complement = 4 };

constexpr int kCandidatesPerSet = 32000;

// The operator characters by index 1..5.
inline constexpr std::string_view kOperatorAlphabet = "-+/*^";

// Writes the evaluation text (into a buffer of at least 33 + kCandidateTextSlack bytes) and the display
// text of one candidate: solution set 1..17, operator indices a, b, c in 1..5
// and term-form indices f1..f4 in 1..4.
void BuildCandidate(std::string_view operatorAlphabet, int setNumber, int a, int b, int c, int f1,
                    int f2, int f3, int f4, char* evalText, std::int16_t& evalLength,
                    DisplayText& displayText);

// The loop indices of a position 1..32000 within a set, in the visiting order:
// a, b, c outermost, then f1..f4 with f4 changing fastest.
struct CandidateIndices {
  int a, b, c, f1, f2, f3, f4;
};
CandidateIndices IndicesOfPosition(int position);

// Runs through the 32000 candidates of one set in the visiting order, calling
// visit(indices) for each; stops as soon as visit returns true and then returns
// true. Before each run of four candidates that differ in f4 alone, beginRun
// gets the indices of the first of them.
template <typename BeginRun, typename Visit>
bool VisitSolutionSet(BeginRun&& beginRun, Visit&& visit) {
  for (int a = 1; a <= 5; ++a) {
    for (int b = 1; b <= 5; ++b) {
      for (int c = 1; c <= 5; ++c) {
        for (int f1 = 1; f1 <= 4; ++f1) {
          for (int f2 = 1; f2 <= 4; ++f2) {
            for (int f3 = 1; f3 <= 4; ++f3) {
              beginRun(CandidateIndices{a, b, c, f1, f2, f3, 1});
              for (int f4 = 1; f4 <= 4; ++f4) {
                if (visit(CandidateIndices{a, b, c, f1, f2, f3, f4})) return true;
              }
            }
          }
        }
      }
    }
  }
  return false;
}

template <typename Visit>
bool VisitSolutionSet(Visit&& visit) {
  return VisitSolutionSet([](const CandidateIndices&) {}, visit);
}

namespace candidate {

// The operator characters of the loop indices a, b and c.
struct OperatorCharacters {
  char characters[3];
};
inline OperatorCharacters OperatorsAt(std::string_view operatorAlphabet, const CandidateIndices& at) {
  return {{operatorAlphabet[at.a - 1], operatorAlphabet[at.b - 1], operatorAlphabet[at.c - 1]}};
}

// Builds the candidate at the given loop indices of set kSet + 1.
template <int kSet>
[[gnu::always_inline]] inline void BuildAt(std::string_view operatorAlphabet, const CandidateIndices& at,
                                           char* evalText, std::int16_t& evalLength,
                                           DisplayText& displayText) {
  const int forms[4] = {at.f1, at.f2, at.f3, at.f4};
  BuildOfSet<kSet>(OperatorsAt(operatorAlphabet, at).characters, forms, evalText, evalLength,
                   displayText);
}

// Calls build with the 0-based set index as a compile-time constant.
template <typename Build, int... kSets>
bool WithSetIndex(int setNumber, Build&& build, std::integer_sequence<int, kSets...>) {
  bool result = false;
  auto buildIfCurrent = [&](auto set) {
    if (setNumber - 1 != set) return false;
    result = build(set);
    return true;
  };
  static_cast<void>((buildIfCurrent(std::integral_constant<int, kSets>{}) || ...));
  return result;
}

}  // namespace candidate

// The search's loop over one set: builds each candidate's evaluation text in
// the visiting order into evalText, as BuildCandidate does (the part before the
// last term joined once for the four candidates that share it), and calls
// visit(buildDisplayText) after each, where buildDisplayText(displayText) writes
// that candidate's display text, also as BuildCandidate does: only the few
// candidates that are accepted need it. Stops as soon as visit returns true
// and then returns true. The set's builders are chosen once, so that they are
// compiled into the loop.
template <typename Visit>
bool BuildSolutionSet(int setNumber, std::string_view operatorAlphabet, char* evalText,
                      std::int16_t& evalLength, Visit&& visit) {
  auto buildSet = [&](auto set) {
    constexpr int kSet = decltype(set)::value;
    candidate::EvalTextUpToLastTerm head;
    return VisitSolutionSet(
        [&](const CandidateIndices& at) {
          const int forms[3] = {at.f1, at.f2, at.f3};
          candidate::BuildEvalTextUpToLastTerm<kSet>(
              candidate::OperatorsAt(operatorAlphabet, at).characters, forms, head);
        },
        [&](const CandidateIndices& at) {
          candidate::BuildEvalTextFrom<kSet>(head, at.f4, evalText, evalLength);
          return visit([&](DisplayText& displayText) {
            const int forms[4] = {at.f1, at.f2, at.f3, at.f4};
            candidate::BuildDisplayTextOfSet<kSet>(
                candidate::OperatorsAt(operatorAlphabet, at).characters, forms, displayText);
          });
        });
  };
  return candidate::WithSetIndex(setNumber, buildSet,
                                 std::make_integer_sequence<int, kSolutionSetCount>{});
}

}  // namespace velta
