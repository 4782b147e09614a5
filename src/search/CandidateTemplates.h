#pragma once
// The spellings and solution-set templates of the candidate texts, and the
// builder of one set's texts. Included by CandidateGenerator.h; the search's
// loop and BuildCandidate both build through the same two builders of a set.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace velta {

constexpr int kSolutionSetCount = 17;
constexpr std::int16_t kMaxDisplayLength = 23;

// Texts are built in 8-byte pieces, so their buffers reach 8 bytes past the
// longest text.
constexpr int kCandidateTextSlack = 8;

struct DisplayText {
  char bytes[kMaxDisplayLength + kCandidateTextSlack];
  std::int16_t length = 0;
  std::string_view View() const { return {bytes, static_cast<std::size_t>(length)}; }
};

namespace candidate {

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
inline constexpr Piece kEvalSpelling[5] = {MakePiece(""), MakePiece("4"), MakePiece("sqr(4)"),
                                           MakePiece("fct(4)"), MakePiece("not(4)")};
inline constexpr Piece kDisplaySpelling[5] = {MakePiece(""), MakePiece("4"),
                                              MakePiece("\xfb"
                                                        "4"),
                                              MakePiece("4!"), MakePiece("!(4)")};

// The solution sets: '#' stands for the next term and '@' for the next operator;
// everything else is literal. Terms and operators always alternate T a T b T c T.
struct SolutionSetTemplate {
  const char* eval;
  const char* display;
};
inline constexpr SolutionSetTemplate kSolutionSetTemplates[kSolutionSetCount] = {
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
inline constexpr std::array<CutTemplate, kSolutionSetCount> kCutTemplates = CutAll();

// Copies a piece at out and advances out past its length.
inline void Put(char*& out, const Piece& piece) {
  std::memcpy(out, piece.bytes, sizeof piece.bytes);
  out += piece.length;
}

// The literal after the last term of one set's pattern: ")" or nothing.
template <int kSet, bool kDisplay>
constexpr const Piece& FinalLiteral() {
  return (kDisplay ? kCutTemplates[kSet].display : kCutTemplates[kSet].eval).literals[7];
}

// Joins one set's pieces up to the last term, which is left out; instantiated
// per set so that empty literals cost nothing. Returns the length.
template <int kSet, bool kDisplay>
std::int16_t JoinUpToLastTerm(const Piece* spellings, const int forms[3], const char operators[3],
                              char* const text) {
  constexpr const CutPattern& cut = kDisplay ? kCutTemplates[kSet].display : kCutTemplates[kSet].eval;
  char* out = text;
  auto literal = [&](auto index) {
    if constexpr (cut.literals[index].length > 0) Put(out, cut.literals[index]);
  };
  literal(std::integral_constant<int, 0>{});
  Put(out, spellings[forms[0]]);
  literal(std::integral_constant<int, 1>{});
  *out++ = operators[0];
  literal(std::integral_constant<int, 2>{});
  Put(out, spellings[forms[1]]);
  literal(std::integral_constant<int, 3>{});
  *out++ = operators[1];
  literal(std::integral_constant<int, 4>{});
  Put(out, spellings[forms[2]]);
  literal(std::integral_constant<int, 5>{});
  *out++ = operators[2];
  literal(std::integral_constant<int, 6>{});
  return static_cast<std::int16_t>(out - text);
}

// Adds the last term and the literal after it to a text of the given length.
template <int kSet, bool kDisplay>
std::int16_t JoinLastTerm(const Piece* spellings, int lastForm, char* const text, std::int16_t length) {
  char* out = text + length;
  Put(out, spellings[lastForm]);
  if constexpr (FinalLiteral<kSet, kDisplay>().length > 0) Put(out, FinalLiteral<kSet, kDisplay>());
  return static_cast<std::int16_t>(out - text);
}

template <int kSet, bool kDisplay>
std::int16_t Join(const Piece* spellings, const int forms[4], const char operators[3],
                  char* const text) {
  const std::int16_t length = JoinUpToLastTerm<kSet, kDisplay>(spellings, forms, operators, text);
  return JoinLastTerm<kSet, kDisplay>(spellings, forms[3], text, length);
}

// The evaluation text of a run of four candidates that differ in their last
// term alone, up to that term: the search's loop joins it once for the run.
struct EvalTextUpToLastTerm {
  static constexpr std::size_t kCopied = 32;  // past the longest, 27 bytes (sets 14 to 17)
  char bytes[kCopied + kCandidateTextSlack];
  std::int16_t length = 0;
};

template <int kSet>
[[gnu::always_inline]] inline void BuildEvalTextUpToLastTerm(const char operators[3], const int forms[3],
                                                             EvalTextUpToLastTerm& head) {
  head.length = JoinUpToLastTerm<kSet, false>(kEvalSpelling, forms, operators, head.bytes);
}

// The evaluation text, from the part up to its last term and that term's form.
template <int kSet>
[[gnu::always_inline]] inline void BuildEvalTextFrom(const EvalTextUpToLastTerm& head, int lastForm,
                                                     char* evalText, std::int16_t& evalLength) {
  std::memcpy(evalText, head.bytes, EvalTextUpToLastTerm::kCopied);
  evalLength = JoinLastTerm<kSet, false>(kEvalSpelling, lastForm, evalText, head.length);
}

template <int kSet>
[[gnu::always_inline]] inline void BuildEvalTextOfSet(const char operators[3], const int forms[4],
                                                      char* evalText, std::int16_t& evalLength) {
  evalLength = Join<kSet, false>(kEvalSpelling, forms, operators, evalText);
}

template <int kSet>
[[gnu::always_inline]] inline void BuildDisplayTextOfSet(const char operators[3], const int forms[4],
                                                         DisplayText& displayText) {
  displayText.length = Join<kSet, true>(kDisplaySpelling, forms, operators, displayText.bytes);
}

template <int kSet>
[[gnu::always_inline]] inline void BuildOfSet(const char operators[3], const int forms[4],
                                              char* evalText, std::int16_t& evalLength,
                                              DisplayText& displayText) {
  BuildEvalTextOfSet<kSet>(operators, forms, evalText, evalLength);
  BuildDisplayTextOfSet<kSet>(operators, forms, displayText);
}

}  // namespace candidate
}  // namespace velta
