#include "eval/ExpressionScanner.h"

#include <array>
#include <cstring>

#include "eval/ExpressionParser.h"
#include "results/SolutionTable.h"

namespace velta {

namespace {

enum CharClass : std::uint8_t { kNoClass, kOperatorChar, kDigit, kLetter };

constexpr std::array<std::uint8_t, 256> MakeClassTable() {
  std::array<std::uint8_t, 256> table{};
  for (const char c : std::string_view("-+*/^()")) table[static_cast<unsigned char>(c)] = kOperatorChar;
  for (int c = '0'; c <= '9'; ++c) table[c] = kDigit;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = kLetter;
  return table;
}
constexpr std::array<std::uint8_t, 256> kClassOf = MakeClassTable();

inline std::uint8_t ClassOf(char c) { return kClassOf[static_cast<unsigned char>(c)]; }

}  // namespace

bool Evaluator::SetEvalText(std::string_view text) {
  if (text.size() > kMaxEvalTextLength) return false;
  std::memcpy(evalText, text.data(), text.size());
  evalLength = static_cast<std::int16_t>(text.size());
  return true;
}

void NextToken(Evaluator& ev) {
  ev.tokenText = ev.evalText + ev.scanPos - 1;
  ev.tokenLength = 0;
  ev.tokenKind = TokenKind::None;
  if (ev.scanPos > ev.evalLength) return;
  const std::uint8_t first = ClassOf(ev.evalText[ev.scanPos - 1]);
  if (first == kOperatorChar) {
    ev.tokenLength = 1;
    ++ev.scanPos;
    ev.tokenKind = TokenKind::Operator;
    return;
  }
  if (first == kNoClass) return;
  // A number or word runs to the next operator character, whatever lies between.
  do {
    ++ev.tokenLength;
    ++ev.scanPos;
  } while (ev.scanPos <= ev.evalLength && ClassOf(ev.evalText[ev.scanPos - 1]) != kOperatorChar);
  ev.tokenKind = first == kDigit ? TokenKind::Number : TokenKind::Word;
}

void Evaluate(Evaluator& ev, SolutionTable* table, std::string_view displayText) {
  // Upper-case and drop spaces in one pass; tabs and other blanks stay.
  int kept = 0;
  for (int i = 0; i < ev.evalLength; ++i) {
    char c = ev.evalText[i];
    if (c == ' ') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    ev.evalText[kept++] = c;
  }
  ev.evalLength = static_cast<std::int16_t>(kept);
  ev.calculationCount += 1;
  ev.evalError = 0;
  double value = 0;
  ev.scanPos = 1;
  ev.primaryDepth = 0;
  NextToken(ev);
  ParseExpression(ev, value);
  ev.value = value;
  if (table != nullptr) table->OfferSolution(value, ev.evalError, displayText);
}

}  // namespace velta
