#pragma once
#include <array>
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
  // Slack past the longest text lets normalisation work in whole 16-byte blocks.
  char evalText[kMaxEvalTextLength + 32] = {};
  std::int16_t evalLength = 0;
  std::int16_t scanPos = 1;  // 1-based position of the next character to read
  const char* tokenText = evalText;  // a view into evalText
  std::int16_t tokenLength = 0;
  TokenKind tokenKind = TokenKind::None;
  // The current token's character when it is an operator, else 0: what every
  // operator loop of the parser tests.
  char tokenOperator = '\0';
  std::int16_t evalError = 0;
  double calculationCount = 0;
  double value = 0;  // the value of the last evaluation
  // Faults skipped at the outermost level over the run; a statistic for the
  // benchmarks, never read by the search.
  double skippedFaultCount = 0;

  // Copies a text into evalText and starts the scan at its beginning; false when
  // it is longer than the store holds. A text written into evalText directly is
  // ready for Evaluate, which sets the scan up itself.
  bool SetEvalText(std::string_view text);
  std::string_view Token() const { return {tokenText, static_cast<std::size_t>(tokenLength)}; }
};

namespace scanner {

// The class of a token's first character is its kind.
enum CharClass : std::uint8_t {
  kNoClass = static_cast<std::uint8_t>(TokenKind::None),
  kOperatorChar = static_cast<std::uint8_t>(TokenKind::Operator),
  kDigit = static_cast<std::uint8_t>(TokenKind::Number),
  kLetter = static_cast<std::uint8_t>(TokenKind::Word),
};

constexpr std::array<std::uint8_t, 256> MakeClassTable() {
  std::array<std::uint8_t, 256> table{};
  for (const char c : std::string_view("-+*/^()")) table[static_cast<unsigned char>(c)] = kOperatorChar;
  for (int c = '0'; c <= '9'; ++c) table[c] = kDigit;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = kLetter;
  return table;
}
// Classes by unsigned byte: every byte from 128 up, tab and "." belong to none.
inline constexpr std::array<std::uint8_t, 256> kClassOf = MakeClassTable();

inline std::uint8_t ClassOf(char c) { return kClassOf[static_cast<unsigned char>(c)]; }

}  // namespace scanner

// Makes the next token of evalText current and advances scanPos past it. A byte
// of no class where a token would start yields None and stays unread, so the
// text ends there for the parser.
[[gnu::always_inline]] inline void NextToken(Evaluator& ev) {
  using namespace scanner;
  const char* const text = ev.evalText;
  int pos = ev.scanPos;
  ev.tokenText = text + pos - 1;
  const std::uint8_t first = pos > ev.evalLength ? std::uint8_t{kNoClass} : ClassOf(text[pos - 1]);
  if (first == kOperatorChar) {
    ev.tokenOperator = text[pos - 1];
    ev.tokenLength = 1;
    ev.scanPos = static_cast<std::int16_t>(pos + 1);
    ev.tokenKind = TokenKind::Operator;
    return;
  }
  ev.tokenOperator = '\0';
  if (first == kNoClass) {
    ev.tokenLength = 0;
    ev.tokenKind = TokenKind::None;
    return;
  }
  // A number or word runs to the next operator character, whatever lies between;
  // Evaluate leaves an operator character just past the end as a sentinel.
  const int start = pos;
  do {
    ++pos;
  } while (ClassOf(text[pos - 1]) != kOperatorChar);
  ev.tokenLength = static_cast<std::int16_t>(pos - start);
  ev.scanPos = static_cast<std::int16_t>(pos);
  ev.tokenKind = static_cast<TokenKind>(first);  // Number or Word
}

// Normalises evalText, counts the calculation, parses it into ev.value and hands
// the outcome to the table (none: the outcome is only left in ev).
void Evaluate(Evaluator& ev, SolutionTable* table, std::string_view displayText);

}  // namespace velta
