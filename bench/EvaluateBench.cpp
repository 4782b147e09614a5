// Evaluating prebuilt candidate texts, all of them or one outcome class, in
// search order, with a solution table and the remembered powers present as in
// the search.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <utility>

#include "BenchSupport.h"
#include "CandidateCorpus.h"
#include "eval/ExpressionScanner.h"
#include "results/SolutionTable.h"
#include "runtime/numeric/RememberedPowers.h"

namespace velta::bench {
namespace {

constexpr std::int16_t kTableSize = 8192;

enum class Selection { All, NoFault, SkippedOutermost, Captured };

// Each pass gets a fresh table, made while the clock is paused: a table kept
// across passes would fill up and turn every later find into a rejection.
void BM_Evaluate(benchmark::State& state, Selection selection) {
  const CandidateCorpus& corpus = CandidateCorpus::Get();
  std::vector<std::uint32_t> order;
  switch (selection) {
    case Selection::All:
      order.resize(corpus.Size());
      for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
      break;
    case Selection::NoFault:
      order = corpus.WithOutcome(Outcome::NoFault);
      break;
    case Selection::SkippedOutermost:
      order = corpus.WithOutcome(Outcome::SkippedOutermost);
      break;
    case Selection::Captured:
      order = corpus.WithOutcome(Outcome::Captured);
      break;
  }

  // The powers remembered as in the search, by one evaluation of every text
  // before the clock starts.
  auto ev = std::make_unique<Evaluator>();
  auto powers = std::make_unique<RememberedPowers>();
  ev->rememberedPowers = powers.get();
  for (std::uint32_t i = 0; i < corpus.Size(); ++i) {
    ev->SetEvalText(corpus.EvalTextOf(i));
    Evaluate(*ev, nullptr, {});
  }
  std::optional<SolutionTable> table;
  for (auto _ : state) {
    state.PauseTiming();
    table.emplace();
    if (table->CreateSolutionTable(kTableSize, nullptr) != 0) {
      state.SkipWithError("no solution table");
      break;
    }
    state.ResumeTiming();
    for (const std::uint32_t i : order) {
      ev->SetEvalText(corpus.EvalTextOf(i));
      Evaluate(*ev, &*table, corpus.DisplayTextOf(i));
    }
  }
  benchmark::DoNotOptimize(std::as_const(ev->value));
  ReportTimePer(state, "s/candidate", order.size());
  state.counters["candidates"] = static_cast<double>(order.size());
  state.counters["found"] = table ? table->foundCount : 0;
}
BENCHMARK_CAPTURE(BM_Evaluate, All, Selection::All);
BENCHMARK_CAPTURE(BM_Evaluate, NoFault, Selection::NoFault);
BENCHMARK_CAPTURE(BM_Evaluate, SkippedOutermost, Selection::SkippedOutermost);
BENCHMARK_CAPTURE(BM_Evaluate, Captured, Selection::Captured);

}  // namespace
}  // namespace velta::bench
