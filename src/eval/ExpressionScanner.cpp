#include "eval/ExpressionScanner.h"

#include <cstring>

#include "eval/ExpressionParser.h"
#include "eval/NormaliseBlock.h"

namespace velta {

bool Evaluator::SetEvalText(std::string_view text) {
  if (text.size() > kMaxEvalTextLength) return false;
  std::memcpy(evalText, text.data(), text.size());
  evalLength = static_cast<std::int16_t>(text.size());
  evalText[evalLength] = ')';  // the scan's sentinel
  StartScan(*this);
  return true;
}

namespace {

// Upper-cases a to z and removes every space, in place, 16 bytes at a time; a
// block that holds a space is done byte by byte.
int Normalise(char* text, int length) {
  int i = 0;
  for (; i < length; i += 16) {
    if (!NormaliseBlock(text + i)) break;
  }
  if (i >= length) return length;
  int kept = i;
  for (; i < length; ++i) {
    char c = text[i];
    if (c == ' ') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    text[kept++] = c;
  }
  return kept;
}

}  // namespace

void EvaluateValue(Evaluator& ev) {
  // Upper-case and drop spaces in one pass; tabs and other blanks stay.
  ev.evalLength = static_cast<std::int16_t>(Normalise(ev.evalText, ev.evalLength));
  ev.evalText[ev.evalLength] = ')';  // ends the token scan; never read as a token
  ev.calculationCount += 1;
  ev.evalError = 0;
  double value = 0;
  StartScan(ev);
  ParseExpression(ev, value);
  ev.value = value;
}

void Evaluate(Evaluator& ev, SolutionTable* table, std::string_view displayText) {
  EvaluateValue(ev);
  if (table != nullptr) table->OfferSolution(ev.value, ev.evalError, displayText);
}

}  // namespace velta
