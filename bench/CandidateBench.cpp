// Building the texts of every candidate, without evaluating them.
#include <benchmark/benchmark.h>

#include <utility>

#include "BenchSupport.h"
#include "CandidateCorpus.h"
#include "search/CandidateGenerator.h"

namespace velta::bench {
namespace {

// BuildCandidate in the search's loop nest: f4 fastest, sets outermost.
void BM_BuildCandidate_SearchOrder(benchmark::State& state) {
  char evalText[kEvalBufferSize];
  std::int16_t evalLength = 0;
  DisplayText displayText;
  for (auto _ : state) {
    for (int setNumber = 1; setNumber <= kSolutionSetCount; ++setNumber) {
      VisitSolutionSet([&](const CandidateIndices& at) {
        BuildCandidate(kOperatorAlphabet, setNumber, at.a, at.b, at.c, at.f1, at.f2, at.f3, at.f4,
                       evalText, evalLength, displayText);
        benchmark::ClobberMemory();
        return false;
      });
    }
  }
  benchmark::DoNotOptimize(std::as_const(evalLength));
  ReportTimePer(state, "s/candidate", kCandidateCount);
}
BENCHMARK(BM_BuildCandidate_SearchOrder);

// The search's own build: each set's builder compiled into its loop, the
// evaluation texts alone, as the search builds a display text only for a find.
void BM_BuildSolutionSet(benchmark::State& state) {
  char evalText[kEvalBufferSize];
  std::int16_t evalLength = 0;
  for (auto _ : state) {
    for (int setNumber = 1; setNumber <= kSolutionSetCount; ++setNumber) {
      BuildSolutionSet(setNumber, kOperatorAlphabet, evalText, evalLength, [](auto&&) {
        benchmark::ClobberMemory();
        return false;
      });
    }
  }
  benchmark::DoNotOptimize(std::as_const(evalLength));
  ReportTimePer(state, "s/candidate", kCandidateCount);
}
BENCHMARK(BM_BuildSolutionSet);

// The same candidates addressed by (set, position), the indices derived per call.
void BM_BuildCandidate_ByPosition(benchmark::State& state) {
  char evalText[kEvalBufferSize];
  std::int16_t evalLength = 0;
  DisplayText displayText;
  for (auto _ : state) {
    for (int setNumber = 1; setNumber <= kSolutionSetCount; ++setNumber) {
      for (int position = 1; position <= kCandidatesPerSet; ++position) {
        const CandidateIndices in = IndicesOfPosition(position);
        BuildCandidate(kOperatorAlphabet, setNumber, in.a, in.b, in.c, in.f1, in.f2, in.f3, in.f4,
                       evalText, evalLength, displayText);
        benchmark::ClobberMemory();
      }
    }
  }
  benchmark::DoNotOptimize(std::as_const(evalLength));
  ReportTimePer(state, "s/candidate", kCandidateCount);
}
BENCHMARK(BM_BuildCandidate_ByPosition);

}  // namespace
}  // namespace velta::bench
