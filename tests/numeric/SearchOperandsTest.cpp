// Every distinct operand pair that +, -, *, / and the root meet in the search,
// collected by running all candidates through the evaluator built with its
// operand recording, then each operation checked on them against the integer
// reference in every build and against the x87 format on x86-64.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <set>
#include <string>

#include "ExtendedReference.h"
#include "SearchOperands.h"
#include "runtime/numeric/DoubleFields.h"

namespace velta {
namespace {

constexpr reference::Op kOperations[] = {reference::Op::Add, reference::Op::Subtract,
                                         reference::Op::Multiply, reference::Op::Divide,
                                         reference::Op::Root};

class SearchOperands : public testing::TestWithParam<int> {};

TEST_P(SearchOperands, MatchTheReferenceAndTheX87Format) {
  const reference::Op op = kOperations[GetParam()];
  const std::set<test::OperandBits>& pairs = test::SearchOperands(static_cast<char>(op));
  std::cout << "distinct operand pairs of " << static_cast<char>(op) << ": " << pairs.size() << '\n';
  ASSERT_FALSE(pairs.empty()) << "the evaluator recorded nothing: built without VELTA_RECORD_OPERANDS?";
  const bool x87 = reference::HasX87Format();
  if (!x87) std::cout << "only the integer reference: " << reference::kNoX87 << '\n';
  int failures = 0;
  for (const auto& [aBits, bBits] : pairs) {
    const double a = DoubleOfBits(aBits);
    const double b = DoubleOfBits(bBits);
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

std::string OperationName(const testing::TestParamInfo<int>& info) {
  static const char* const kNames[] = {"Add", "Subtract", "Multiply", "Divide", "SquareRoot"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(EachOperation, SearchOperands, testing::Range(0, 5), OperationName);

}  // namespace
}  // namespace velta
