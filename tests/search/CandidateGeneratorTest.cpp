#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "search/CandidateGenerator.h"

namespace velta {
namespace {

// The search's loop builds, position by position, the same two texts as
// BuildCandidate does from the loop indices of that position, the display
// text when the visit asks for it.
TEST(CandidateGeneratorTest, SearchLoopBuildsWhatBuildCandidateBuilds) {
  for (int set = 1; set <= kSolutionSetCount; ++set) {
    SCOPED_TRACE("set " + std::to_string(set));
    char evalText[64];
    std::int16_t evalLength = 0;
    int position = 0;
    const bool stopped =
        BuildSolutionSet(set, kOperatorAlphabet, evalText, evalLength, [&](auto&& buildDisplayText) {
          ++position;
          DisplayText displayText;
          buildDisplayText(displayText);
          const CandidateIndices in = IndicesOfPosition(position);
          char expectedEval[64];
          std::int16_t expectedLength = 0;
          DisplayText expectedDisplay;
          BuildCandidate(kOperatorAlphabet, set, in.a, in.b, in.c, in.f1, in.f2, in.f3, in.f4,
                         expectedEval, expectedLength, expectedDisplay);
          EXPECT_EQ(std::string(evalText, static_cast<std::size_t>(evalLength)),
                    std::string(expectedEval, static_cast<std::size_t>(expectedLength)))
              << "position " << position;
          EXPECT_EQ(displayText.View(), expectedDisplay.View()) << "position " << position;
          return ::testing::Test::HasFailure();
        });
    EXPECT_FALSE(stopped);
    ASSERT_EQ(position, kCandidatesPerSet);
  }
}

TEST(CandidateGeneratorTest, SearchLoopStopsWhenVisitSaysSo) {
  char evalText[64];
  std::int16_t evalLength = 0;
  int visits = 0;
  EXPECT_TRUE(BuildSolutionSet(3, kOperatorAlphabet, evalText, evalLength,
                               [&](auto&&) { return ++visits == 625; }));
  EXPECT_EQ(visits, 625);
  // Position 625 of set 3: operators 1, 1, 3 and term forms 2, 4, 1, 1.
  EXPECT_EQ(std::string(evalText, static_cast<std::size_t>(evalLength)), "sqr(4)-(not(4)-4)/4");
}

}  // namespace
}  // namespace velta
