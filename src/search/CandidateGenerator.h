#pragma once
#include <cstdint>
#include <string_view>

namespace velta {

enum class TermForm { Plain = 1, SquareRoot = 2, Factorial = 3, Complement = 4 };

constexpr int kSolutionSetCount = 17;
constexpr int kCandidatesPerSet = 32000;
constexpr std::int16_t kMaxDisplayLength = 23;

// The operator characters by index 1..5.
inline constexpr std::string_view kOperatorAlphabet = "-+/*^";

// Texts are built in 8-byte pieces, so their buffers reach 8 bytes past the
// longest text.
constexpr int kCandidateTextSlack = 8;

struct DisplayText {
  char bytes[kMaxDisplayLength + kCandidateTextSlack];
  std::int16_t length = 0;
  std::string_view View() const { return {bytes, static_cast<std::size_t>(length)}; }
};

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
// visit(indices) for each; stops as soon as visit returns true and then returns true.
template <typename Visit>
bool VisitSolutionSet(Visit&& visit) {
  for (int a = 1; a <= 5; ++a) {
    for (int b = 1; b <= 5; ++b) {
      for (int c = 1; c <= 5; ++c) {
        for (int f1 = 1; f1 <= 4; ++f1) {
          for (int f2 = 1; f2 <= 4; ++f2) {
            for (int f3 = 1; f3 <= 4; ++f3) {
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

}  // namespace velta
