#include "eval/ExpressionParser.h"

#include <cstdint>
#include <cstring>

#include "eval/ExpressionScanner.h"
#include "runtime/numeric/Numeric.h"
#include "runtime/numeric/RememberedPowers.h"
#include "runtime/process/FaultPolicy.h"

namespace velta {

namespace {

// The operator a loop tests: the current token's first byte. A number, a word
// or None starts with a digit, a letter, a byte of no class or the sentinel ")",
// so its text equals none of the operators a loop looks for.
inline char CurrentOperator(const Evaluator& ev) { return *ev.tokenText; }

enum class Function { None, Not, Sqr, Fct };

// A word of three letters as one number, so that a name is told in one step:
// four bytes as the machine holds them, read the same way as the text's own
// bytes below, so that they compare alike on either byte order.
struct FourBytes {
  unsigned char bytes[4];
};
constexpr std::uint32_t WordKey(char a, char b, char c) {
  return __builtin_bit_cast(std::uint32_t,
                            FourBytes{{static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                       static_cast<unsigned char>(c), 0}});
}
// Selects the first three of the four bytes.
constexpr std::uint32_t kFirstThreeBytes =
    __builtin_bit_cast(std::uint32_t, FourBytes{{0xFF, 0xFF, 0xFF, 0}});

// The current token is a word: its text is a name of three letters when the
// fourth byte ends the word.
Function FunctionOf(const Evaluator& ev) {
  const char* const word = ev.tokenText;
  if (scanner::ClassOf(word[3]) != scanner::kOperatorChar) return Function::None;
  std::uint32_t bytes;  // the four bytes from the word's first, the sentinel at the most
  std::memcpy(&bytes, word, sizeof bytes);
  switch (bytes & kFirstThreeBytes) {
    case WordKey('N', 'O', 'T'):
      return Function::Not;
    case WordKey('S', 'Q', 'R'):
      return Function::Sqr;
    case WordKey('F', 'C', 'T'):
      return Function::Fct;
    default:
      return Function::None;
  }
}

[[gnu::always_inline]] inline FaultCode Compute(const Evaluator& ev, char op, double v, double r,
                                                double& out) {
  switch (op) {
    case '-':
      return Subtract(v, r, out);
    case '+':
      return Add(v, r, out);
    case '/':
      return Divide(v, r, out);
    case '*':
      return Multiply(v, r, out);
    case '^':
      if (ev.rememberedPowers != nullptr) return ev.rememberedPowers->Raise(v, r, out);
      return PowerStored(v, r, out);
    default:
      return fault::kNone;
  }
}

// Replaces v by v op r. Inside a group or a function's argument a fault goes back
// to the enclosing ParsePrimary, which captures it. At the outermost level no
// ParsePrimary is running: the program handler skips the faulting step, and v
// keeps its value.
template <bool kOutermost>
[[gnu::always_inline]] inline FaultCode ApplyOperator(const Evaluator& ev, char op, double& v,
                                                      double r) {
  const FaultCode f = Compute(ev, op, v, r, v);
  if (f == fault::kNone || !kOutermost) return f;
  ProgramFaultHandler(f);
  return fault::kNone;
}

// The factorial product of a whole bound from 1 up, formed in doubles. Product
// and counter are whole: below 2^53 their double product is exact.
FaultCode FactorialInDoubles(double bound, double& v) {
  double product = 1.0;
  for (double counter = 1.0; counter <= bound; counter += 1.0) {
    const double next = product * counter;
    if (next < 0x1p53) {
      product = next;
    } else if (const FaultCode f = Multiply(product, counter, product)) {
      return f;
    }
  }
  v = product;
  return fault::kNone;
}

[[gnu::always_inline]] inline FaultCode Factorial(double bound, double& v) {
  // Up to 18! every product is below 2^53, so whole numbers give the same chain.
  if (bound <= 18) {
    std::uint64_t product = 1;
    for (std::uint64_t counter = 2; counter <= static_cast<std::uint64_t>(bound); ++counter) {
      product *= counter;
    }
    v = static_cast<double>(product);
    return fault::kNone;
  }
  return FactorialInDoubles(bound, v);
}

// The steps of NOT, SQR and FCT after the argument has been computed into v.
// An unfit argument is returned as code 5: its ParsePrimary records it in
// evalError and returns at once, leaving the closing token current, as it does
// with a fault.
[[gnu::always_inline]] inline FaultCode ApplyFunction(Function function, double& v) {
  switch (function) {
    case Function::Not: {
      // Within the 32-bit range a value is whole exactly when its truncation
      // equals it, and then the conversion needs no rounding.
      if (v >= -2147483648.0 && v <= 2147483647.0) {
        const auto bits = static_cast<std::int32_t>(v);
        if (static_cast<double>(bits) != v) return fault::kIllegalFunctionCall;
        v = static_cast<double>(~bits);
        return fault::kNone;
      }
      if (!IsWhole(v)) return fault::kIllegalFunctionCall;
      std::int32_t bits;
      if (const FaultCode f = ToInteger32(v, bits)) return f;
      v = static_cast<double>(~bits);
      return fault::kNone;
    }
    case Function::Sqr:
      if (!IsWhole(v)) return fault::kIllegalFunctionCall;
      return SquareRoot(v, v);
    case Function::Fct:
      if (!IsWhole(v) || !(v > 0)) return fault::kIllegalFunctionCall;
      return Factorial(v, v);
    case Function::None:
      break;
  }
  return fault::kNone;
}

// NOT, SQR and FCT of each digit, as their steps give them: the outcome of a
// whole term such as SQR(4), made once at start by ApplyFunction itself.
struct DigitFunctionOutcome {
  double value;  // what the steps leave in the slot: on a fault, the digit
  FaultCode fault;
  // The bytes the term's tokens take up to the current token after the steps:
  // past the ")", or up to it after a fault.
  std::int16_t advance;
};
struct DigitFunctions {
  DigitFunctionOutcome outcomes[3][10];  // NOT, SQR, FCT, then by digit
};
DigitFunctions MakeDigitFunctions() {
  DigitFunctions table{};
  const Function functions[3] = {Function::Not, Function::Sqr, Function::Fct};
  for (int f = 0; f < 3; ++f) {
    for (int digit = 0; digit <= 9; ++digit) {
      double v = digit;
      const FaultCode fault = ApplyFunction(functions[f], v);
      table.outcomes[f][digit] = {v, fault, static_cast<std::int16_t>(fault == fault::kNone ? 6 : 5)};
    }
  }
  return table;
}
const DigitFunctions digitFunctions = MakeDigitFunctions();

// Eight bytes as one number, read the same way as the text's own bytes, so
// that they compare alike on either byte order.
struct EightBytes {
  unsigned char bytes[8];
};
constexpr std::uint64_t EightByteKey(const char (&text)[7]) {
  EightBytes key{};
  for (int i = 0; i < 6; ++i) key.bytes[i] = static_cast<unsigned char>(text[i] == '#' ? 0 : text[i]);
  return __builtin_bit_cast(std::uint64_t, key);
}
// A function term's shape: the name, "(", a digit ('#', masked off) and ")".
constexpr std::uint64_t kTermShape = EightByteKey("\xff\xff\xff\xff#\xff");

// The current token starts a whole function term of one digit, as the
// candidates write their terms: NOT(d), SQR(d) or FCT(d), its ")" within the
// text. Returns the term's outcome, or nullptr for anything else.
[[gnu::always_inline]] inline const DigitFunctionOutcome* WholeDigitTermAt(const Evaluator& ev) {
  std::uint64_t bytes;  // within evalText's slack past the end of any text
  std::memcpy(&bytes, ev.tokenText, sizeof bytes);
  const unsigned digit = static_cast<unsigned char>(ev.tokenText[4]) - unsigned{'0'};
  if (digit > 9 || ev.tokenText + 5 >= ev.End()) return nullptr;
  switch (bytes & kTermShape) {
    case EightByteKey("NOT(#)"):
      return &digitFunctions.outcomes[0][digit];
    case EightByteKey("SQR(#)"):
      RecordOperands('r', digit, 0);  // the root that the table stands for
      return &digitFunctions.outcomes[1][digit];
    case EightByteKey("FCT(#)"):
      return &digitFunctions.outcomes[2][digit];
    default:
      return nullptr;
  }
}

template <bool kOutermost>
FaultCode ParseExpression(Evaluator& ev, double& v);

// The current token is a single digit, and no operator of the three binary
// levels follows it.
inline bool IsLoneDigit(const Evaluator& ev) {
  const char* const token = ev.tokenText;
  // The bracket may be the sentinel: the digit then ends the text.
  return scanner::ClassOf(token[0]) == scanner::kDigit && (token[1] == '(' || token[1] == ')');
}

// The expression of a group or of a function's argument. A lone digit, like the
// 4 of fct(4), is the whole expression: it is read without the descent.
[[gnu::always_inline]] inline FaultCode ParseInnerExpression(Evaluator& ev, double& v) {
  if (IsLoneDigit(ev)) {
    v = ev.tokenText[0] - '0';
    ev.tokenText += 1;  // the digit's token
    return fault::kNone;
  }
  return ParseExpression<false>(ev, v);
}

// A group: "(", the inner expression, then whatever ended it, normally ")".
[[gnu::always_inline]] inline FaultCode ParseGroup(Evaluator& ev, double& v) {
  NextTokenPastOperator(ev);  // the "("
  if (const FaultCode f = ParseInnerExpression(ev, v)) return f;
  NextToken(ev);  // whatever ended the inner expression, normally ")"
  return fault::kNone;
}

// The steps of a function after its name has been told: the name, the token
// after it whatever it is, the argument, the function itself, then the token
// after the argument, normally ")".
[[gnu::always_inline]] inline FaultCode ParseFunction(Evaluator& ev, Function function, double& v) {
  ev.tokenText += 3;  // the name: FunctionOf found it three bytes long
  NextToken(ev);  // the token after the name, whatever it is
  if (const FaultCode f = ParseInnerExpression(ev, v)) return f;
  if (const FaultCode f = ApplyFunction(function, v)) return f;
  NextToken(ev);  // the token after the argument, normally ")"
  return fault::kNone;
}

// Any primary, by the kind of its first token. The sentinel past the end is
// read as ")", which consumes nothing there, as None would.
[[gnu::noinline]] FaultCode PrimaryInGeneral(Evaluator& ev, double& v) {
  switch (static_cast<TokenKind>(scanner::ClassOf(*ev.tokenText))) {
    case TokenKind::Operator:
      if (ev.tokenText[0] == '(') return ParseGroup(ev, v);
      if (ev.tokenText[0] == ')') NextToken(ev);
      return fault::kNone;  // any other operator: nothing is consumed
    case TokenKind::Number: {
      double number;
      const int length = ev.TokenLength();
      if (const FaultCode f = ReadNumeral(ev.tokenText, static_cast<std::size_t>(length), number))
        return f;
      v = number;
      ev.tokenText += length;  // the number's token
      return fault::kNone;
    }
    case TokenKind::Word: {
      const Function function = FunctionOf(ev);
      if (function == Function::None) {
        NextToken(ev);  // any other word is simply skipped
        return fault::kNone;
      }
      return ParseFunction(ev, function, v);
    }
    case TokenKind::None:
      return fault::kNone;
  }
  return fault::kNone;
}

// The body of ParsePrimary; a non-zero result is captured by its caller. The
// primaries that the candidates write are read here, in the parse levels
// themselves: a group, a single digit, a whole function term of one digit and
// NOT of an expression. Every other primary is left to PrimaryInGeneral, so
// that the levels stay small enough to compile well.
[[gnu::always_inline]] inline FaultCode PrimaryBody(Evaluator& ev, double& v) {
  const char* const token = ev.tokenText;
  switch (static_cast<TokenKind>(scanner::ClassOf(token[0]))) {
    case TokenKind::Operator:
      if (token[0] == '(') return ParseGroup(ev, v);
      break;
    case TokenKind::Number:
      if (scanner::ClassOf(token[1]) == scanner::kOperatorChar) {
        v = token[0] - '0';  // a single digit reads exactly
        ev.tokenText += 1;
        return fault::kNone;
      }
      break;
    case TokenKind::Word:
      if (const DigitFunctionOutcome* const term = WholeDigitTermAt(ev)) {
        // The term's four tokens read at once: the name, "(", the digit, and
        // ")" only when the function completes, as the steps one by one do.
        v = term->value;
        ev.tokenText += term->advance;
        return term->fault;
      }
      if (FunctionOf(ev) == Function::Not) return ParseFunction(ev, Function::Not, v);
      break;
    case TokenKind::None:
      break;
  }
  return PrimaryInGeneral(ev, v);
}

// The capture that every ParsePrimary arms for as long as it runs: a fault
// raised inside it, however deep, ends here. evalError takes the code, for
// every code, and the invocation returns at once; the slot keeps what was last
// stored in it and the scanner the token where the fault arose.
[[gnu::always_inline]] inline void PrimaryFaultCapture(Evaluator& ev, FaultCode code) {
  ev.evalError = code;
}

// primary = "(" expression ")" | number | ("NOT" | "SQR" | "FCT") "(" expression ")"
[[gnu::always_inline]] inline void ParsePrimary(Evaluator& ev, double& v) {
  if (const FaultCode f = PrimaryBody(ev, v)) PrimaryFaultCapture(ev, f);
}

// unary = [ "-" ] primary. The sign belongs to the primary alone, so it binds
// tighter than "^": -4^4 is (-4)^4.
[[gnu::always_inline]] inline void ParseUnary(Evaluator& ev, double& v) {
  const bool negate = CurrentOperator(ev) == '-';
  if (negate) NextTokenPastOperator(ev);
  ParsePrimary(ev, v);
  if (negate) v = -v;
}

// power = unary { "^" unary }, grouped from the left: 4^4^4 is (4^4)^4.
template <bool kOutermost>
[[gnu::always_inline]] inline FaultCode ParsePower(Evaluator& ev, double& v) {
  ParseUnary(ev, v);
  if (CurrentOperator(ev) != '^') return fault::kNone;
  double right = 0;  // keeps its value from one pass to the next
  do {
    NextTokenPastOperator(ev);
    ParseUnary(ev, right);
    if (const FaultCode f = ApplyOperator<kOutermost>(ev, '^', v, right)) return f;
  } while (CurrentOperator(ev) == '^');
  return fault::kNone;
}

// term = power { ("*" | "/") power }
template <bool kOutermost>
[[gnu::always_inline]] inline FaultCode ParseTerm(Evaluator& ev, double& v) {
  if (const FaultCode f = ParsePower<kOutermost>(ev, v)) return f;
  char op = CurrentOperator(ev);
  if (op != '*' && op != '/') return fault::kNone;
  double right = 0;
  do {
    NextTokenPastOperator(ev);
    if (const FaultCode f = ParsePower<kOutermost>(ev, right)) return f;
    if (const FaultCode f = ApplyOperator<kOutermost>(ev, op, v, right)) return f;
    op = CurrentOperator(ev);
  } while (op == '*' || op == '/');
  return fault::kNone;
}

// expression = term { ("+" | "-") term }
// kOutermost: the text's own level, where no ParsePrimary runs; otherwise the
// expression of a group or an argument, whose faults its ParsePrimary captures.
template <bool kOutermost>
FaultCode ParseExpression(Evaluator& ev, double& v) {
  if (const FaultCode f = ParseTerm<kOutermost>(ev, v)) return f;
  char op = CurrentOperator(ev);
  if (op != '+' && op != '-') return fault::kNone;
  double right = 0;
  do {
    NextTokenPastOperator(ev);
    if (const FaultCode f = ParseTerm<kOutermost>(ev, right)) return f;
    if (const FaultCode f = ApplyOperator<kOutermost>(ev, op, v, right)) return f;
    op = CurrentOperator(ev);
  } while (op == '+' || op == '-');
  return fault::kNone;
}

}  // namespace

void ParseExpression(Evaluator& ev, double& v) { ParseExpression<true>(ev, v); }

}  // namespace velta
