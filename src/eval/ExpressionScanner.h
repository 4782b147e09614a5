#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/FaultPolicy.h"

namespace velta {

class SolutionTable;

enum class TokenKind : std::int16_t { None = 0, Operator = 1, Number = 2, Word = 3 };

// The longest text the evaluator takes; a longer one exhausts the text store.
constexpr std::size_t kMaxEvalTextLength = 1024;

// The evaluator's state: the candidate's text, the scan position and exactly one
// current token, which the parser reads directly.
struct Evaluator {
  char evalText[kMaxEvalTextLength + 1];
  std::int16_t evalLength = 0;
  std::int16_t scanPos = 1;  // 1-based position of the next character to read
  const char* tokenText = evalText;  // a view into evalText
  std::int16_t tokenLength = 0;
  TokenKind tokenKind = TokenKind::None;
  std::int16_t evalError = 0;
  double calculationCount = 0;
  double value = 0;  // the value of the last evaluation
  int primaryDepth = 0;  // running ParsePrimary invocations
  // Faults skipped at the outermost level over the run; a statistic for the
  // benchmarks, never read by the search.
  double skippedFaultCount = 0;

  // Copies a text into evalText; false when it is longer than the store holds.
  bool SetEvalText(std::string_view text);
  std::string_view Token() const { return {tokenText, static_cast<std::size_t>(tokenLength)}; }
};

// Makes the next token of evalText current and advances scanPos past it.
void NextToken(Evaluator& ev);

// Normalises evalText, counts the calculation, parses it into ev.value and hands
// the outcome to the table (none: the outcome is only left in ev).
void Evaluate(Evaluator& ev, SolutionTable* table, std::string_view displayText);

}  // namespace velta
