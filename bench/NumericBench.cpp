// The power operation and the numeral reading on their own.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "NumericSupport.h"
#include "runtime/numeric/Numeric.h"

namespace velta::bench {
namespace {

// Operands of "^" in the search, approximated without instrumenting the
// evaluator: the values of the four terms (4, SQR 4, FCT 4, NOT 4) and of the
// negated terms of the sets with a leading minus, the values the bracketed pairs
// and triples of terms commonly take (0, 1, 8, 16, 0.25, -1, -3, -25, 6, 20, 28,
// 576), and powers already formed by a left-to-right chain (256). Every value is
// paired with every value as base and as exponent, so the list also holds the
// faulting routes (a negative base under a fractional exponent, zero under a
// negative one, overflowing chains) in about the share they have in the search.
constexpr double kOperandValues[] = {4,  2,   24,   -5,  -4, -2, -24, 5, 0,  1,  8,
                                     16, 256, 0.25, 0.5, -1, -3, -25, 6, 20, 28, 576};

enum class PairSelection { All, WholeOperands, FractionalOperand };

std::vector<std::pair<double, double>> PowerPairs(PairSelection selection) {
  std::vector<std::pair<double, double>> pairs;
  for (const double base : kOperandValues) {
    for (const double exponent : kOperandValues) {
      const bool whole = std::floor(base) == base && std::floor(exponent) == exponent;
      if (selection == PairSelection::WholeOperands && !whole) continue;
      if (selection == PairSelection::FractionalOperand && whole) continue;
      pairs.emplace_back(base, exponent);
    }
  }
  return pairs;
}

using PowerFunction = FaultCode (*)(double, double, Extended&);

// Power computes every call afresh, by its exact routes where they apply;
// PowerByGeneralMethod takes the general method for every pair, the cost of
// the powers that no exact route gives.
void BM_Power(benchmark::State& state, PairSelection selection, PowerFunction power) {
  const std::vector<std::pair<double, double>> pairs = PowerPairs(selection);
  int faulting = 0;
  for (const auto& [x, y] : pairs) {
    Extended r;
    if (power(x, y, r) != fault::kNone) ++faulting;
  }
  for (auto _ : state) {
    for (const auto& [x, y] : pairs) {
      Extended result;
      const FaultCode f = power(x, y, result);
      benchmark::DoNotOptimize(std::as_const(result));
      benchmark::DoNotOptimize(f);
    }
  }
  ReportTimePer(state, "s/call", pairs.size());
  state.counters["pairs"] = static_cast<double>(pairs.size());
  state.counters["faulting"] = faulting;
}
BENCHMARK_CAPTURE(BM_Power, AllPairs, PairSelection::All, Power);
BENCHMARK_CAPTURE(BM_Power, WholeOperands, PairSelection::WholeOperands, Power);
BENCHMARK_CAPTURE(BM_Power, FractionalOperand, PairSelection::FractionalOperand, Power);
BENCHMARK_CAPTURE(BM_Power, GeneralMethodAllPairs, PairSelection::All, PowerByGeneralMethod);

// The power with its store as the search takes it: from the remembered
// outcomes, each pair computed once before the clock starts.
void BM_RememberedPower(benchmark::State& state) {
  const std::vector<std::pair<double, double>> pairs = PowerPairs(PairSelection::All);
  auto powers = std::make_unique<RememberedPowers>();
  for (const auto& [x, y] : pairs) {
    double out = 0;
    powers->Raise(x, y, out);
  }
  for (auto _ : state) {
    for (const auto& [x, y] : pairs) {
      double out = 0;
      const FaultCode f = powers->Raise(x, y, out);
      benchmark::DoNotOptimize(out);
      benchmark::DoNotOptimize(f);
    }
  }
  ReportTimePer(state, "s/call", pairs.size());
  state.counters["pairs"] = static_cast<double>(pairs.size());
}
BENCHMARK(BM_RememberedPower);

// "4" is the only numeral the search reads; the others show the slower routes:
// plain digits, the short conversion in 128 bits ("3.25", "1E10"), the long
// one of many limbs (20 digits and more, a far exponent) and the &H form.
constexpr std::string_view kNumerals[] = {"4",
                                          "44",
                                          "4444",
                                          "123456789",
                                          "3.25",
                                          "1E10",
                                          "12345678901234567890",
                                          "&HFFFF",
                                          "4.9406564584124654E-324",
                                          "3.14159265358979323846264338327950288419716939937510"};

void BM_ReadNumeral(benchmark::State& state) {
  const std::string_view numeral = kNumerals[state.range(0)];
  for (auto _ : state) {
    double value = 0;
    const FaultCode f = ReadNumeral(numeral.data(), numeral.size(), value);
    benchmark::DoNotOptimize(std::as_const(value));
    benchmark::DoNotOptimize(f);
  }
  state.SetLabel(std::string(numeral));
}
BENCHMARK(BM_ReadNumeral)->DenseRange(0, static_cast<int>(std::size(kNumerals)) - 1);

}  // namespace
}  // namespace velta::bench
