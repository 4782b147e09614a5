/*
 * Runs every candidate text through the evaluator on the first query only, with a flag that lets
 * the hook record during that run alone.
 */
#include "SearchOperands.h"

#ifndef VELTA_RECORD_OPERANDS
#error "built against velta_core_recording, whose operations call RecordOperands"
#endif

#include <map>
#include <string>

#include "TestSupport.h"
#include "eval/ExpressionScanner.h"
#include "runtime/numeric/DoubleFields.h"

namespace velta {

namespace {
bool recording = false;
// Keyed by bit patterns, so 0.0 and -0.0 stay distinct and a NaN still has a place in the order.
std::map<char, std::set<test::OperandBits>> recorded;
}  // namespace

void RecordOperands(char operation, double a, double b) {
  if (recording) recorded[operation].insert({BitsOf(a), BitsOf(b)});
}

namespace test {

const std::set<OperandBits>& SearchOperands(char operation) {
  static const bool done = [] {
    Evaluator ev;
    recording = true;
    for (const std::string& text : CandidateTexts()) {
      ev.SetEvalText(text);
      Evaluate(ev, nullptr, {});
    }
    recording = false;
    return true;
  }();
  (void)done;
  // An operation never met gets an empty set here.
  return recorded[operation];
}

}  // namespace test
}  // namespace velta
