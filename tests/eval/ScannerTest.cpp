#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "eval/ExpressionScanner.h"
#include "eval/NormaliseBlock.h"

namespace velta {
namespace {

struct Token {
  std::string text;
  TokenKind kind;
  int scanPos;  // after the call

  bool operator==(const Token&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Token& t) {
  return os << "{\"" << t.text << "\", kind " << static_cast<int>(t.kind) << ", scanPos " << t.scanPos
            << "}";
}

// Normalises text the way Evaluate does (by running it), then reads the tokens
// again from the start; the last entry is the first None, followed by two more
// calls that must repeat it.
std::vector<Token> Scan(std::string_view text) {
  Evaluator ev;
  EXPECT_TRUE(ev.SetEvalText(text));
  Evaluate(ev, nullptr, {});
  StartScan(ev);
  std::vector<Token> tokens;
  for (int call = 0; call < 100; ++call) {
    if (call > 0) NextToken(ev);
    tokens.push_back({std::string(ev.Token()), ev.Kind(), ev.ScanPos()});
    if (ev.Kind() == TokenKind::None) break;
  }
  for (int again = 0; again < 2; ++again) {
    NextToken(ev);
    tokens.push_back({std::string(ev.Token()), ev.Kind(), ev.ScanPos()});
  }
  return tokens;
}

constexpr auto kOp = TokenKind::Operator;
constexpr auto kNum = TokenKind::Number;
constexpr auto kWord = TokenKind::Word;
constexpr auto kNone = TokenKind::None;

TEST(ScannerTest, TokenSequences) {
  struct Case {
    std::string_view text;
    std::vector<Token> tokens;
  };
  const Case cases[] = {
      {"-not(4*4)-4/4",
       {{"-", kOp, 2},
        {"NOT", kWord, 5},
        {"(", kOp, 6},
        {"4", kNum, 7},
        {"*", kOp, 8},
        {"4", kNum, 9},
        {")", kOp, 10},
        {"-", kOp, 11},
        {"4", kNum, 12},
        {"/", kOp, 13},
        {"4", kNum, 14},
        {"", kNone, 14},
        {"", kNone, 14},
        {"", kNone, 14}}},
      {"", {{"", kNone, 1}, {"", kNone, 1}, {"", kNone, 1}}},
      {"44", {{"44", kNum, 3}, {"", kNone, 3}, {"", kNone, 3}, {"", kNone, 3}}},
      {"sqr(4)",
       {{"SQR", kWord, 4},
        {"(", kOp, 5},
        {"4", kNum, 6},
        {")", kOp, 7},
        {"", kNone, 7},
        {"", kNone, 7},
        {"", kNone, 7}}},
      // Spaces go before scanning, also inside a number.
      {"4 4+4",
       {{"44", kNum, 3}, {"+", kOp, 4}, {"4", kNum, 5}, {"", kNone, 5}, {"", kNone, 5}, {"", kNone, 5}}},
      {" f c t ( 4 ) ",
       {{"FCT", kWord, 4},
        {"(", kOp, 5},
        {"4", kNum, 6},
        {")", kOp, 7},
        {"", kNone, 7},
        {"", kNone, 7},
        {"", kNone, 7}}},
      // Only the first character decides; the token runs to an operator character.
      {"4A+SQR4",
       {{"4A", kNum, 3},
        {"+", kOp, 4},
        {"SQR4", kWord, 8},
        {"", kNone, 8},
        {"", kNone, 8},
        {"", kNone, 8}}},
      {"4!", {{"4!", kNum, 3}, {"", kNone, 3}, {"", kNone, 3}, {"", kNone, 3}}},
      {"2.5E", {{"2.5E", kNum, 5}, {"", kNone, 5}, {"", kNone, 5}, {"", kNone, 5}}},
      {"NOT.", {{"NOT.", kWord, 5}, {"", kNone, 5}, {"", kNone, 5}, {"", kNone, 5}}},
      // A byte of no class where a token would start ends the scan for good.
      {"\t4", {{"", kNone, 1}, {"", kNone, 1}, {"", kNone, 1}}},
      {"4+\t4", {{"4", kNum, 2}, {"+", kOp, 3}, {"", kNone, 3}, {"", kNone, 3}, {"", kNone, 3}}},
      {"\xfb"
       "4",
       {{"", kNone, 1}, {"", kNone, 1}, {"", kNone, 1}}},
      {".5", {{"", kNone, 1}, {"", kNone, 1}, {"", kNone, 1}}},
      {"&H64", {{"", kNone, 1}, {"", kNone, 1}, {"", kNone, 1}}},
      {"4(\x01"
       "4",
       {{"4", kNum, 2}, {"(", kOp, 3}, {"", kNone, 3}, {"", kNone, 3}, {"", kNone, 3}}},
      // After a digit or a letter the same bytes belong to the token.
      {"4\t4", {{"4\t4", kNum, 4}, {"", kNone, 4}, {"", kNone, 4}, {"", kNone, 4}}},
      {"4\xfb+4",
       {{"4\xfb", kNum, 3},
        {"+", kOp, 4},
        {"4", kNum, 5},
        {"", kNone, 5},
        {"", kNone, 5},
        {"", kNone, 5}}},
      {"SQR\xfb"
       "4",
       {{"SQR\xfb"
         "4",
         kWord, 6},
        {"", kNone, 6},
        {"", kNone, 6},
        {"", kNone, 6}}},
      // Operators are single characters, also when repeated.
      {"--(",
       {{"-", kOp, 2}, {"-", kOp, 3}, {"(", kOp, 4}, {"", kNone, 4}, {"", kNone, 4}, {"", kNone, 4}}},
      {"^)", {{"^", kOp, 2}, {")", kOp, 3}, {"", kNone, 3}, {"", kNone, 3}, {"", kNone, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + std::string(c.text) + "\"");
    EXPECT_EQ(Scan(c.text), c.tokens);
  }
}

// Upper-cases a to z, removes every space and keeps every other byte as it is:
// in a text without a space, in one that starts with a space, so that both the
// 16-byte step and the byte-by-byte way see every byte, and in one whose first
// space comes in its third block, where the one hands over to the other.
TEST(ScannerTest, NormalisationOfEveryByte) {
  std::string bytes;
  std::string normalised;
  for (int b = 0; b < 256; ++b) {
    if (b == ' ') continue;
    const char c = static_cast<char>(b);
    bytes.push_back(c);
    normalised.push_back(b >= 'a' && b <= 'z' ? static_cast<char>(b - 32) : c);
  }
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"no space", bytes, normalised},
      {"space first", " " + bytes + "  not(4) + 4  ", normalised + "NOT(4)+4"},
      {"space in the third block", bytes.substr(0, 40) + " " + bytes.substr(40) + "  not(4) + 4  ",
       normalised + "NOT(4)+4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Evaluator ev;
    ASSERT_TRUE(ev.SetEvalText(c.text));
    Evaluate(ev, nullptr, {});
    EXPECT_EQ(std::string(ev.evalText, static_cast<std::size_t>(ev.evalLength)), c.expected);
  }
}

#if defined(__x86_64__) || defined(_M_X64)
// The SSE2 step and the plain one that other machines build give the same
// bytes and the same answer for every byte value in every place of a block,
// among lower-case letters (changed) and digits (kept).
TEST(ScannerTest, BothBlockStepsAgree) {
  for (int place = 0; place < 16; ++place) {
    for (int b = 0; b < 256; ++b) {
      for (const char* filler : {"abcdefghijklmnoz", "0123456789()+-*/"}) {
        char plain[16], sse2[16];
        for (int i = 0; i < 16; ++i) plain[i] = sse2[i] = i == place ? static_cast<char>(b) : filler[i];
        SCOPED_TRACE(testing::Message() << "byte " << b << " at " << place << " among " << filler);
        EXPECT_EQ(NormaliseBlockPlain(plain), NormaliseBlockSse2(sse2));
        EXPECT_EQ(std::string_view(plain, 16), std::string_view(sse2, 16));
      }
    }
  }
}
#endif

// After Evaluate the scanner stands where the parse stopped: past the whole
// text, or at the ")" after which nothing more is read.
TEST(ScannerTest, PositionAfterTheParse) {
  struct Case {
    std::string_view text;
    int scanPos;
    std::string_view tokenText;
  };
  const Case cases[] = {
      {"-not(4*4)-4/4", 14, ""},
      {"not(4) + 4", 9, ""},  // normalised to 8 bytes
      {"4)4", 3, ")"},
      {"4+\t4", 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + std::string(c.text) + "\"");
    Evaluator ev;
    ASSERT_TRUE(ev.SetEvalText(c.text));
    Evaluate(ev, nullptr, {});
    EXPECT_EQ(ev.ScanPos(), c.scanPos);
    EXPECT_EQ(ev.Token(), c.tokenText);
  }
}

}  // namespace
}  // namespace velta
