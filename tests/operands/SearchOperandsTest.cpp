// Every distinct operand pair that +, -, *, / and the root meet in the search,
// collected by running all candidates through the evaluator built with its
// operand recording, then each operation checked on them against the integer
// reference in every build and against the x87 format on x86-64.
#include <gtest/gtest.h>

#ifndef VELTA_RECORD_OPERANDS
#error "built against velta_core_recording, whose evaluator calls RecordOperands"
#endif

#include <bit>
#include <cstdint>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ExtendedReference.h"
#include "eval/ExpressionScanner.h"
#include "search/CandidateGenerator.h"

namespace velta {
namespace {

using Pair = std::pair<std::uint64_t, std::uint64_t>;

// Gate for RecordOperands: the sets grow only while CollectSearchOperands has it on. Evaluations
// made later, while a test walks one of the sets, therefore leave them unchanged.
bool recording = false;
// Operands are kept as bit patterns, so 0.0 and -0.0 count as different and a NaN still has a
// proper place in the set's order.
std::set<Pair> recorded[5];  // by the operation's index in kOperations

// The order is shared: the same index picks the operation here, its set in recorded, its name in
// OperationName and the test parameter. Each enumerator's value is the operation's character,
// which IndexOf relies on.
constexpr reference::Op kOperations[] = {reference::Op::Add, reference::Op::Subtract,
                                         reference::Op::Multiply, reference::Op::Divide,
                                         reference::Op::Root};

int IndexOf(char operation) {
  for (int i = 0; i < 5; ++i) {
    if (static_cast<char>(kOperations[i]) == operation) return i;
  }
  // An operation outside the table gets -1, which RecordOperands drops.
  return -1;
}

// Every candidate of the 17 sets through Evaluate, once.
const std::set<Pair>* CollectSearchOperands() {
  // The initializer of a function-local static runs once per process, so the tests of all five
  // operations share one sweep of the candidates, whichever of them runs first.
  static const bool done = [] {
    Evaluator ev;
    char text[64];
    std::int16_t length = 0;
    DisplayText display;
    recording = true;
    for (int set = 1; set <= kSolutionSetCount; ++set) {
      VisitSolutionSet([&](const CandidateIndices& i) {
        BuildCandidate(kOperatorAlphabet, set, i.a, i.b, i.c, i.f1, i.f2, i.f3, i.f4, text, length,
                       display);
        // The text buffer and its length are reused from candidate to candidate; only the first
        // length bytes belong to the current one.
        if (!ev.SetEvalText({text, static_cast<std::size_t>(length)})) ADD_FAILURE() << "text too long";
        Evaluate(ev, nullptr, {});
        return false;
      });
    }
    recording = false;
    return true;
  }();
  (void)done;
  return recorded;
}

class SearchOperands : public testing::TestWithParam<int> {};

TEST_P(SearchOperands, MatchTheReferenceAndTheX87Format) {
  const reference::Op op = kOperations[GetParam()];
  // A reference into the shared array; the first call fills all five sets, not just the one asked
  // for.
  const std::set<Pair>& pairs = CollectSearchOperands()[GetParam()];
  std::cout << "distinct operand pairs of " << static_cast<char>(op) << ": " << pairs.size() << '\n';
  // Guards against passing with nothing checked, as the loop below would accept an empty set.
  ASSERT_FALSE(pairs.empty()) << "the evaluator recorded nothing: built without VELTA_RECORD_OPERANDS?";
  const bool x87 = reference::HasX87Format();
  if (!x87) std::cout << "only the integer reference: " << reference::kNoX87 << '\n';
  int failures = 0;
  for (const auto& [aBits, bBits] : pairs) {
    const double a = std::bit_cast<double>(aBits);
    const double b = std::bit_cast<double>(bBits);
    // The operation under test runs once, and that single outcome is held against both the integer
    // reference and, where the format exists, the x87 result.
    const reference::Outcome got = reference::RunOperation(op, a, b);
    const reference::Outcome want = reference::Reference(op, a, b);
    EXPECT_EQ(got, want) << reference::Operands(op, a, b) << ": " << reference::Describe(got)
                         << ", want " << reference::Describe(want);
    if (x87) {
      const reference::Outcome oracle = reference::RunX87(op, a, b);
      EXPECT_EQ(got, oracle) << reference::Operands(op, a, b) << ": " << reference::Describe(got)
                             << ", x87 " << reference::Describe(oracle);
    }
    if (HasFailure() && ++failures == 20) break;
  }
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so the
// operation's own character would not do.
std::string OperationName(const testing::TestParamInfo<int>& info) {
  static const char* const kNames[] = {"Add", "Subtract", "Multiply", "Divide", "SquareRoot"};
  return kNames[info.param];
}

// Range leaves out its end, giving the indices 0 to 4.
INSTANTIATE_TEST_SUITE_P(EachOperation, SearchOperands, testing::Range(0, 5), OperationName);

}  // namespace

// Defined outside the unnamed namespace so that the evaluator, compiled separately, can link to
// it.
void RecordOperands(char operation, double a, double b) {
  if (!recording) return;
  const int index = IndexOf(operation);
  // Inserting a pair already present changes nothing, which is what keeps the collected pairs
  // distinct.
  if (index >= 0)
    recorded[index].insert({std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b)});
}

}  // namespace velta
