#pragma once
#include <benchmark/benchmark.h>

#include <cstddef>

namespace velta::bench {

// Shows the time per item processed in one iteration: items per second for the
// rate, and "s/<item>" as its inverse (printed as e.g. 42.1n, i.e. 42.1 ns).
inline void ReportTimePer(benchmark::State& state, const char* counterName, std::size_t perIteration) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(perIteration));
  state.counters[counterName] =
      benchmark::Counter(static_cast<double>(perIteration),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace velta::bench
