#include "CandidateCorpus.h"

#include <memory>
#include <string>
#include <string_view>

#include "eval/ExpressionScanner.h"

namespace velta::bench {

namespace {

// A fault at the outermost level is skipped and leaves no trace in the
// evaluator; the same text inside a group computes the same steps, and there
// the first fault is captured into evalError.
bool FaultsInGroup(Evaluator& ev, std::string_view eval) {
  std::string group;
  group.reserve(eval.size() + 2);
  group.append(1, '(').append(eval).append(1, ')');
  ev.SetEvalText(group);
  Evaluate(ev, nullptr, {});
  return ev.evalError != 0;
}

}  // namespace

const CandidateCorpus& CandidateCorpus::Get() {
  static const CandidateCorpus corpus;
  return corpus;
}

CandidateCorpus::CandidateCorpus() {
  evalBytes_.reserve(kCandidateCount * 24);
  displayBytes_.reserve(kCandidateCount * 16);
  evalStart_.reserve(kCandidateCount + 1);
  displayStart_.reserve(kCandidateCount + 1);
  outcomes_.reserve(kCandidateCount);
  evalStart_.push_back(0);
  displayStart_.push_back(0);

  // One evaluation each, without a table: the outcome depends on the text alone.
  auto ev = std::make_unique<Evaluator>();
  char evalText[kEvalBufferSize];
  std::int16_t evalLength = 0;
  DisplayText displayText;
  for (int setNumber = 1; setNumber <= kSolutionSetCount; ++setNumber) {
    for (int position = 1; position <= kCandidatesPerSet; ++position) {
      const CandidateIndices in = IndicesOfPosition(position);
      BuildCandidate(kOperatorAlphabet, setNumber, in.a, in.b, in.c, in.f1, in.f2, in.f3, in.f4,
                     evalText, evalLength, displayText);
      const std::string_view eval(evalText, static_cast<std::size_t>(evalLength));
      evalBytes_.append(eval);
      displayBytes_.append(displayText.View());
      evalStart_.push_back(static_cast<std::uint32_t>(evalBytes_.size()));
      displayStart_.push_back(static_cast<std::uint32_t>(displayBytes_.size()));

      ev->SetEvalText(eval);
      Evaluate(*ev, nullptr, displayText.View());
      Outcome outcome = ev->evalError != 0 ? Outcome::Captured : Outcome::NoFault;
      if (outcome == Outcome::NoFault && FaultsInGroup(*ev, eval)) outcome = Outcome::SkippedOutermost;
      byOutcome_[static_cast<std::size_t>(outcome)].push_back(
          static_cast<std::uint32_t>(outcomes_.size()));
      outcomes_.push_back(outcome);
    }
  }
}

}  // namespace velta::bench
