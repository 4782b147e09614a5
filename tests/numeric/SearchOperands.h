#pragma once
// The distinct operand pairs that the numeric operations meet in the search:
// every candidate text run once through the evaluator, with the core built to
// record the operands (VELTA_RECORD_OPERANDS).
#include <cstdint>
#include <set>
#include <utility>

namespace velta::test {

using OperandBits = std::pair<std::uint64_t, std::uint64_t>;

// The pairs by operation: '+', '-', '*', '/', 'r' (the root, 0 as the second
// operand) and '^', as bit patterns.
const std::set<OperandBits>& SearchOperands(char operation);

}  // namespace velta::test
