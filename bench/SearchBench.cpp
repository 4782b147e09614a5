// The whole search in-process, and the candidate loop on its own with its heap
// allocations counted.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "AllocationCounter.h"
#include "BenchSupport.h"
#include "CandidateCorpus.h"
#include "eval/ExpressionScanner.h"
#include "results/SolutionTable.h"
#include "runtime/console/ConsoleOut.h"
#include "runtime/numeric/RememberedPowers.h"
#include "search/CandidateGenerator.h"
#include "search/SearchDriver.h"

namespace velta::bench {
namespace {

// The search writes velta.txt into the current directory: a private one for the
// life of the binary, entered on first use and removed at exit.
class ReportDirectory {
 public:
  static bool Enter() {
    static ReportDirectory directory;
    return directory.entered_;
  }

 private:
  ReportDirectory() {
    std::error_code error;
    previous_ = std::filesystem::current_path(error);
    std::string pattern = (std::filesystem::temp_directory_path(error) / "velta-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    entered_ = ::chdir(path_.c_str()) == 0;
  }
  ~ReportDirectory() {
    if (path_.empty()) return;
    std::error_code error;
    std::filesystem::current_path(previous_, error);
    std::filesystem::remove_all(path_, error);
  }

  std::filesystem::path previous_;
  std::filesystem::path path_;
  bool entered_ = false;
};

void BM_SearchForTarget(benchmark::State& state) {
  if (!ReportDirectory::Enter()) {
    state.SkipWithError("no temporary directory for the report");
    return;
  }
  const auto targetCount = static_cast<std::int16_t>(state.range(0));
  NullSink sink;
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    const std::uint64_t before = AllocationCount();
    {
      ConsoleOut console(sink, ConsoleStyle::Stream);
      SearchForTarget(console, targetCount);
    }
    allocations += AllocationCount() - before;
  }
  // Everything of a run, the table and the report file included.
  state.counters["allocs/run"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SearchForTarget)->Arg(8192)->Arg(100)->Unit(benchmark::kMillisecond);

// The search's loop: the build of every candidate, Evaluate and the echo of
// every find, with a table of 8192 slots and a console over a null sink.
// The table and the console are made outside the counted region (a fresh table
// per pass, the clock paused); every allocation inside it is one too many.
void BM_SearchLoop(benchmark::State& state) {
  auto ev = std::make_unique<Evaluator>();
  auto powers = std::make_unique<RememberedPowers>();
  ev->rememberedPowers = powers.get();
  NullSink sink;
  ConsoleOut console(sink, ConsoleStyle::Stream);
  std::optional<SolutionTable> table;
  std::uint64_t allocations = 0;
  std::uint64_t candidates = 0;
  for (auto _ : state) {
    state.PauseTiming();
    table.emplace();
    if (table->CreateSolutionTable(8192, &console) != 0) {
      state.SkipWithError("no solution table");
      break;
    }
    state.ResumeTiming();
    DisplayText displayText;
    const std::uint64_t before = AllocationCount();
    for (int setNumber = 1; setNumber <= kSolutionSetCount; ++setNumber) {
      BuildSolutionSet(setNumber, kOperatorAlphabet, ev->evalText, ev->evalLength,
                       [&](auto&& buildDisplayText) {
                         Evaluate(*ev, *table, [&] {
                           buildDisplayText(displayText);
                           return displayText.View();
                         });
                         return false;
                       });
    }
    allocations += AllocationCount() - before;
    candidates += kCandidateCount;
  }
  ReportTimePer(state, "s/candidate", kCandidateCount);
  state.counters["allocs/candidate"] =
      candidates == 0 ? 0.0 : static_cast<double>(allocations) / static_cast<double>(candidates);
  state.counters["allocs"] = static_cast<double>(allocations);
  state.counters["found"] = table ? table->foundCount : 0;
}
BENCHMARK(BM_SearchLoop);

}  // namespace
}  // namespace velta::bench
