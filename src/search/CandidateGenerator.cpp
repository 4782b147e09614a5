#include "search/CandidateGenerator.h"

#include <cstring>

namespace velta {

namespace {

struct Spelling {
  const char* text;
  std::int16_t length;
};

// By term-form index: the evaluation and the display spelling of one term.
constexpr Spelling kEvalSpelling[5] = {{"", 0}, {"4", 1}, {"sqr(4)", 6}, {"fct(4)", 6}, {"not(4)", 6}};
constexpr Spelling kDisplaySpelling[5] = {{"", 0}, {"4", 1}, {"\xfb" "4", 2}, {"4!", 2}, {"!(4)", 4}};

// The solution sets: '#' stands for the next term and '@' for the next operator;
// everything else is literal. Terms and operators always alternate T a T b T c T.
struct SolutionSetTemplate {
  const char* eval;
  const char* display;
};
constexpr SolutionSetTemplate kSolutionSetTemplates[kSolutionSetCount] = {
    {"#@#@#@#", "#@#@#@#"},
    {"(#@#)@#@#", "(#@#)@#@#"},
    {"#@(#@#)@#", "#@(#@#)@#"},
    {"#@(#@#@#)", "#@(#@#@#)"},
    {"(#@#@#)@#", "(#@#@#)@#"},
    {"-#@#@#@#", "-#@#@#@#"},
    {"-(#@#)@#@#", "-(#@#)@#@#"},
    {"-#@(#@#)@#", "-#@(#@#)@#"},
    {"-(#@#@#)@#", "-(#@#@#)@#"},
    {"not(#)@#@#@#", "!(#)@#@#@#"},
    {"not(#@#)@#@#", "!(#@#)@#@#"},
    {"not(#@#@#)@#", "!(#@#@#)@#"},
    {"not(#@#@#@#)", "!(#@#@#@#)"},
    {"-not(#)@#@#@#", "-!(#)@#@#@#"},
    {"-not(#@#)@#@#", "-!(#@#)@#@#"},
    {"-not(#@#@#)@#", "-!(#@#@#)@#"},
    {"-not(#@#@#@#)", "-!(#@#@#@#)"},
};

std::int16_t Join(const char* pattern, const Spelling* const terms[4], const char operators[3], char* out) {
  std::int16_t n = 0;
  int term = 0;
  int op = 0;
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (*p == '#') {
      const Spelling& s = *terms[term++];
      std::memcpy(out + n, s.text, static_cast<std::size_t>(s.length));
      n = static_cast<std::int16_t>(n + s.length);
    } else if (*p == '@') {
      out[n++] = operators[op++];
    } else {
      out[n++] = *p;
    }
  }
  return n;
}

}  // namespace

void BuildCandidate(std::string_view operatorAlphabet, int setNumber, int a, int b, int c, int f1,
                    int f2, int f3, int f4, char* evalText, std::int16_t& evalLength,
                    DisplayText& displayText) {
  const SolutionSetTemplate& row = kSolutionSetTemplates[setNumber - 1];
  const char operators[3] = {operatorAlphabet[a - 1], operatorAlphabet[b - 1], operatorAlphabet[c - 1]};
  const Spelling* evalTerms[4] = {&kEvalSpelling[f1], &kEvalSpelling[f2], &kEvalSpelling[f3],
                                  &kEvalSpelling[f4]};
  const Spelling* displayTerms[4] = {&kDisplaySpelling[f1], &kDisplaySpelling[f2],
                                     &kDisplaySpelling[f3], &kDisplaySpelling[f4]};
  evalLength = Join(row.eval, evalTerms, operators, evalText);
  displayText.length = Join(row.display, displayTerms, operators, displayText.bytes);
}

CandidateIndices IndicesOfPosition(int position) {
  int rest = position - 1;
  CandidateIndices in{};
  in.f4 = rest % 4 + 1;
  rest /= 4;
  in.f3 = rest % 4 + 1;
  rest /= 4;
  in.f2 = rest % 4 + 1;
  rest /= 4;
  in.f1 = rest % 4 + 1;
  rest /= 4;
  in.c = rest % 5 + 1;
  rest /= 5;
  in.b = rest % 5 + 1;
  rest /= 5;
  in.a = rest + 1;
  return in;
}

}  // namespace velta
