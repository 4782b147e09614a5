/*
 * Loads a text ready for scanning, and offers an evaluation's value and error to a table when one
 * is given.
 */
#include "eval/ExpressionScanner.h"

#include <cstring>

namespace velta {

bool Evaluator::SetEvalText(std::string_view text) {
  // Tested before anything is written, so a refused text leaves the evaluator's state untouched.
  if (text.size() > kMaxEvalTextLength) return false;
  std::memcpy(evalText, text.data(), text.size());
  evalLength = static_cast<std::int16_t>(text.size());
  evalText[evalLength] = ')';  // the scan's sentinel
  textEnd = evalText + evalLength;
  StartScan(*this);
  return true;
}

void Evaluate(Evaluator& ev, SolutionTable* table, std::string_view displayText) {
  EvaluateValue(ev);
  if (table != nullptr) table->OfferSolution(ev.value, ev.evalError, displayText);
}

}  // namespace velta
