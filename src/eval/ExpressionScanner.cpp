#include "eval/ExpressionScanner.h"

#include <emmintrin.h>

#include <cstring>

#include "eval/ExpressionParser.h"
#include "results/SolutionTable.h"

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
  const __m128i lowerA = _mm_set1_epi8('a' - 1);
  const __m128i lowerZ = _mm_set1_epi8('z' + 1);
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i caseBit = _mm_set1_epi8(0x20);
  int i = 0;
  for (; i < length; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(block, space)) != 0) break;
    // Signed compares: bytes from 128 up are negative and never lower case.
    const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(block, lowerA), _mm_cmplt_epi8(block, lowerZ));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(text + i),
                     _mm_xor_si128(block, _mm_and_si128(lower, caseBit)));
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

void Evaluate(Evaluator& ev, SolutionTable* table, std::string_view displayText) {
  // Upper-case and drop spaces in one pass; tabs and other blanks stay.
  ev.evalLength = static_cast<std::int16_t>(Normalise(ev.evalText, ev.evalLength));
  ev.evalText[ev.evalLength] = ')';  // ends the token scan; never read as a token
  ev.calculationCount += 1;
  ev.evalError = 0;
  double value = 0;
  StartScan(ev);
  ParseExpression(ev, value);
  ev.value = value;
  if (table != nullptr) table->OfferSolution(value, ev.evalError, displayText);
}

}  // namespace velta
