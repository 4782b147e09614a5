#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "eval/ExpressionParser.h"
#include "eval/NormaliseBlock.h"
#include "results/SolutionTable.h"
#include "runtime/FaultCodes.h"

namespace velta {

class RememberedPowers;

enum class TokenKind : std::int16_t { None = 0, Operator = 1, Number = 2, Word = 3 };

// The longest text the evaluator takes; a longer one exhausts the text store.
constexpr std::size_t kMaxEvalTextLength = 1024;

// The evaluator's state: the candidate's text and exactly one current token,
// which the parser reads directly. The token is held by its first byte alone:
// its kind and length follow from the bytes by the scan rule (TokenLengthAt),
// and the scan position is the byte just past it.
struct Evaluator {
  // Slack past the longest text lets normalisation work in whole 16-byte blocks.
  char evalText[kMaxEvalTextLength + 32] = {};
  std::int16_t evalLength = 0;
  // Where the scan ends, evalText + evalLength: set with the sentinel there.
  const char* textEnd = evalText;
  const char* tokenText = evalText;  // the current token's first byte
  std::int16_t evalError = 0;
  double calculationCount = 0;
  double value = 0;  // the value of the last evaluation
  // Where the powers' outcomes are remembered for the run; none: every power
  // is computed.
  RememberedPowers* rememberedPowers = nullptr;

  // Copies a text into evalText and makes its first token current; false when
  // it is longer than the store holds. A text written into evalText directly is
  // ready for Evaluate, which sets the scan up itself.
  bool SetEvalText(std::string_view text);
  const char* End() const { return textEnd; }
  TokenKind Kind() const;
  int TokenLength() const;
  std::string_view Token() const { return {tokenText, static_cast<std::size_t>(TokenLength())}; }
  // 1-based position of the next byte to read, just past the current token.
  int ScanPos() const { return static_cast<int>(tokenText - evalText) + TokenLength() + 1; }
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

// The length of the token that starts at p, the scan rule: an operator
// character is a token of its own; a digit or a letter starts a number or a
// word, which runs to the next operator character, whatever lies between; a byte
// of no class where a token would start, and the end of the text, give None,
// of no length, so the scan stays there for good.
[[gnu::always_inline]] inline int TokenLengthAt(const Evaluator& ev, const char* p) {
  using namespace scanner;
  switch (ClassOf(*p)) {
    case kOperatorChar:
      // Evaluate leaves ")" just past the end as a sentinel: no token.
      return p == ev.End() ? 0 : 1;
    case kNoClass:
      return 0;
    default: {
      const char* end = p;
      do {
        ++end;
      } while (ClassOf(*end) != kOperatorChar);  // the sentinel ends the run at last
      return static_cast<int>(end - p);
    }
  }
}

// Makes the next token of evalText current.
[[gnu::always_inline]] inline void NextToken(Evaluator& ev) {
  ev.tokenText += TokenLengthAt(ev, ev.tokenText);
}

// NextToken for a current token that the parser has found to be an operator
// character within the text, such as any operator other than ")" (only ")" can
// be the sentinel): such a token is one byte.
[[gnu::always_inline]] inline void NextTokenPastOperator(Evaluator& ev) { ev.tokenText += 1; }

// Makes the first token of evalText current.
inline void StartScan(Evaluator& ev) { ev.tokenText = ev.evalText; }

inline int Evaluator::TokenLength() const { return TokenLengthAt(*this, tokenText); }

inline TokenKind Evaluator::Kind() const {
  // The class of a token's first byte is its kind; the sentinel is no token.
  return TokenLength() == 0 ? TokenKind::None : static_cast<TokenKind>(scanner::ClassOf(*tokenText));
}

// Evaluate up to the hand-over: normalises evalText, counts the calculation and
// parses it into ev.value, with evalError.
[[gnu::always_inline]] inline void EvaluateValue(Evaluator& ev) {
  // Upper-case and drop spaces in one pass; tabs and other blanks stay.
  ev.evalLength = static_cast<std::int16_t>(Normalise(ev.evalText, ev.evalLength));
  ev.evalText[ev.evalLength] = ')';  // ends the token scan; never read as a token
  ev.textEnd = ev.evalText + ev.evalLength;
  ev.calculationCount += 1;
  ev.evalError = 0;
  double value = 0;
  StartScan(ev);
  ParseExpression(ev, value);
  ev.value = value;
}

// Normalises evalText, counts the calculation, parses it into ev.value and hands
// the outcome to the table (none: the outcome is only left in ev).
void Evaluate(Evaluator& ev, SolutionTable* table, std::string_view displayText);

// The same for the search, whose display text displayText() makes only for a
// value that earns its slot.
template <typename MakeDisplayText>
[[gnu::always_inline]] inline void Evaluate(Evaluator& ev, SolutionTable& table,
                                            MakeDisplayText&& displayText) {
  EvaluateValue(ev);
  table.OfferSolution(ev.value, ev.evalError, displayText);
}

}  // namespace velta
