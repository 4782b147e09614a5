#include "search/CandidateGenerator.h"

#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

namespace velta {

namespace {

// A piece of text copied as one 8-byte block; only length bytes count, the rest
// is overwritten by the next piece or lies past the end of the text.
struct Piece {
  char bytes[8];
  std::int16_t length;
};

constexpr Piece MakePiece(std::string_view text) {
  Piece piece{};
  for (std::size_t i = 0; i < text.size(); ++i) piece.bytes[i] = text[i];
  piece.length = static_cast<std::int16_t>(text.size());
  return piece;
}

// By term-form index: the evaluation and the display spelling of one term.
constexpr Piece kEvalSpelling[5] = {MakePiece(""), MakePiece("4"), MakePiece("sqr(4)"),
                                    MakePiece("fct(4)"), MakePiece("not(4)")};
constexpr Piece kDisplaySpelling[5] = {MakePiece(""), MakePiece("4"),
                                       MakePiece("\xfb"
                                                 "4"),
                                       MakePiece("4!"), MakePiece("!(4)")};

// The solution sets: '#' stands for the next term and '@' for the next operator;
// everything else is literal. Terms and operators always alternate T a T b T c T.
struct SolutionSetTemplate {
  const char* eval;
  const char* display;
};
constexpr SolutionSetTemplate kSolutionSetTemplates[kSolutionSetCount] = {
    {"#@#@#@#", "#@#@#@#"},           {"(#@#)@#@#", "(#@#)@#@#"},       {"#@(#@#)@#", "#@(#@#)@#"},
    {"#@(#@#@#)", "#@(#@#@#)"},       {"(#@#@#)@#", "(#@#@#)@#"},       {"-#@#@#@#", "-#@#@#@#"},
    {"-(#@#)@#@#", "-(#@#)@#@#"},     {"-#@(#@#)@#", "-#@(#@#)@#"},     {"-(#@#@#)@#", "-(#@#@#)@#"},
    {"not(#)@#@#@#", "!(#)@#@#@#"},   {"not(#@#)@#@#", "!(#@#)@#@#"},   {"not(#@#@#)@#", "!(#@#@#)@#"},
    {"not(#@#@#@#)", "!(#@#@#@#)"},   {"-not(#)@#@#@#", "-!(#)@#@#@#"}, {"-not(#@#)@#@#", "-!(#@#)@#@#"},
    {"-not(#@#@#)@#", "-!(#@#@#)@#"}, {"-not(#@#@#@#)", "-!(#@#@#@#)"},
};

// A pattern cut at its terms and operators: the literal text before the first
// term, between each term and operator, and after the last term.
struct CutPattern {
  Piece literals[8];
};

constexpr CutPattern Cut(const char* pattern) {
  CutPattern cut{};
  int slot = 0;
  int start = 0;
  int i = 0;
  for (; pattern[i] != '\0'; ++i) {
    if (pattern[i] == '#' || pattern[i] == '@') {
      cut.literals[slot++] =
          MakePiece(std::string_view(pattern + start, static_cast<std::size_t>(i - start)));
      start = i + 1;
    }
  }
  cut.literals[slot] = MakePiece(std::string_view(pattern + start, static_cast<std::size_t>(i - start)));
  return cut;
}

struct CutTemplate {
  CutPattern eval;
  CutPattern display;
};

constexpr std::array<CutTemplate, kSolutionSetCount> CutAll() {
  std::array<CutTemplate, kSolutionSetCount> all{};
  for (int i = 0; i < kSolutionSetCount; ++i) {
    all[i] = {Cut(kSolutionSetTemplates[i].eval), Cut(kSolutionSetTemplates[i].display)};
  }
  return all;
}
constexpr std::array<CutTemplate, kSolutionSetCount> kCutTemplates = CutAll();

inline void Put(char* out, std::int16_t& n, const Piece& piece) {
  std::memcpy(out + n, piece.bytes, sizeof piece.bytes);
  n = static_cast<std::int16_t>(n + piece.length);
}

// Joins one set's pieces; instantiated per set so that empty literals cost nothing.
template <int kSet, bool kDisplay>
std::int16_t Join(const Piece* spellings, const int forms[4], const char operators[3], char* out) {
  constexpr const CutPattern& cut = kDisplay ? kCutTemplates[kSet].display : kCutTemplates[kSet].eval;
  std::int16_t n = 0;
  auto literal = [&](auto index) {
    if constexpr (cut.literals[index].length > 0) Put(out, n, cut.literals[index]);
  };
  literal(std::integral_constant<int, 0>{});
  Put(out, n, spellings[forms[0]]);
  literal(std::integral_constant<int, 1>{});
  out[n++] = operators[0];
  literal(std::integral_constant<int, 2>{});
  Put(out, n, spellings[forms[1]]);
  literal(std::integral_constant<int, 3>{});
  out[n++] = operators[1];
  literal(std::integral_constant<int, 4>{});
  Put(out, n, spellings[forms[2]]);
  literal(std::integral_constant<int, 5>{});
  out[n++] = operators[2];
  literal(std::integral_constant<int, 6>{});
  Put(out, n, spellings[forms[3]]);
  literal(std::integral_constant<int, 7>{});
  return n;
}

using BuildFn = void (*)(const char operators[3], const int forms[4], char* evalText,
                         std::int16_t& evalLength, DisplayText& displayText);

template <int kSet>
void BuildOfSet(const char operators[3], const int forms[4], char* evalText, std::int16_t& evalLength,
                DisplayText& displayText) {
  evalLength = Join<kSet, false>(kEvalSpelling, forms, operators, evalText);
  displayText.length = Join<kSet, true>(kDisplaySpelling, forms, operators, displayText.bytes);
}

template <int... kSets>
constexpr std::array<BuildFn, sizeof...(kSets)> BuildTable(std::integer_sequence<int, kSets...>) {
  return {BuildOfSet<kSets>...};
}
constexpr auto kBuildOfSet = BuildTable(std::make_integer_sequence<int, kSolutionSetCount>{});

}  // namespace

void BuildCandidate(std::string_view operatorAlphabet, int setNumber, int a, int b, int c, int f1,
                    int f2, int f3, int f4, char* evalText, std::int16_t& evalLength,
                    DisplayText& displayText) {
  const char operators[3] = {operatorAlphabet[a - 1], operatorAlphabet[b - 1], operatorAlphabet[c - 1]};
  const int forms[4] = {f1, f2, f3, f4};
  kBuildOfSet[setNumber - 1](operators, forms, evalText, evalLength, displayText);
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
