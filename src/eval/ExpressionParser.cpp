#include "eval/ExpressionParser.h"

#include <cstring>

#include "runtime/Numeric.h"

namespace velta {

namespace {

// The operator a loop tests: the current token's character, or 0 when the
// current token is no operator (its text can then equal none of them).
inline char CurrentOperator(const Evaluator& ev) { return ev.tokenOperator; }

enum class Function { None, Not, Sqr, Fct };

Function FunctionOf(const Evaluator& ev) {
  if (ev.tokenLength != 3) return Function::None;
  if (std::memcmp(ev.tokenText, "NOT", 3) == 0) return Function::Not;
  if (std::memcmp(ev.tokenText, "SQR", 3) == 0) return Function::Sqr;
  if (std::memcmp(ev.tokenText, "FCT", 3) == 0) return Function::Fct;
  return Function::None;
}

FaultCode Compute(char op, double v, double r, double& out) {
  switch (op) {
    case '-':
      return Subtract(v, r, out);
    case '+':
      return Add(v, r, out);
    case '/':
      return Divide(v, r, out);
    case '*':
      return Multiply(v, r, out);
    case '^': {
      Extended result;
      if (const FaultCode f = Power(v, r, result)) return f;
      return StoreDouble(result, out);
    }
    default:
      return fault::kNone;
  }
}

// The steps of NOT, SQR and FCT after the argument has been computed into v.
// An unfit argument sets evalError to 5 and returns early, leaving the closing
// token current; returns true when the function completed.
bool ApplyFunction(Evaluator& ev, Function function, double& v, FaultCode& f) {
  switch (function) {
    case Function::Not: {
      if (!IsWhole(v)) break;
      std::int32_t bits;
      if ((f = ToInteger32(v, bits))) return false;
      v = static_cast<double>(~bits);
      return true;
    }
    case Function::Sqr: {
      if (!IsWhole(v)) break;
      double root;
      if ((f = SquareRoot(v, root))) return false;
      v = root;
      return true;
    }
    case Function::Fct: {
      if (!IsWhole(v) || !(v > 0)) break;
      const double bound = v;
      double product = 1.0;
      for (double counter = 1.0; counter <= bound; counter += 1.0) {
        // Product and counter are whole: below 2^53 their double product is exact.
        const double next = product * counter;
        if (next < 0x1p53) {
          product = next;
        } else if ((f = Multiply(product, counter, product))) {
          return false;
        }
      }
      v = product;
      return true;
    }
    case Function::None:
      return true;
  }
  ev.evalError = fault::kIllegalFunctionCall;
  return false;
}

FaultCode Expression(Evaluator& ev, double& v);

// The body of ParsePrimary; a non-zero result is captured by its caller.
[[gnu::always_inline]] inline FaultCode PrimaryBody(Evaluator& ev, double& v) {
  switch (ev.tokenKind) {
    case TokenKind::Operator:
      if (ev.tokenText[0] == '(') {
        NextToken(ev);
        if (const FaultCode f = Expression(ev, v)) return f;
        NextToken(ev);  // whatever ended the inner expression, normally ")"
      } else if (ev.tokenText[0] == ')') {
        NextToken(ev);
      }
      return fault::kNone;
    case TokenKind::Number: {
      double number;
      if (ev.tokenLength == 1) {
        number = ev.tokenText[0] - '0';  // a single digit reads exactly
      } else if (const FaultCode f =
                     ReadNumeral(ev.tokenText, static_cast<std::size_t>(ev.tokenLength), number)) {
        return f;
      }
      v = number;
      NextToken(ev);
      return fault::kNone;
    }
    case TokenKind::Word: {
      const Function function = FunctionOf(ev);
      NextToken(ev);  // the name (any other word is simply skipped)
      if (function == Function::None) return fault::kNone;
      NextToken(ev);  // the token after the name, whatever it is
      if (const FaultCode f = Expression(ev, v)) return f;
      FaultCode f = fault::kNone;
      if (!ApplyFunction(ev, function, v, f)) return f;
      NextToken(ev);  // the token after the argument, normally ")"
      return fault::kNone;
    }
    case TokenKind::None:
      return fault::kNone;
  }
  return fault::kNone;
}

[[gnu::always_inline]] inline FaultCode Apply(Evaluator& ev, char op, double& v, double r) {
  const FaultCode f = Compute(op, v, r, v);
  if (f == fault::kNone) return f;
  if (ev.primaryDepth > 0) return f;
  // At the outermost level the faulting step is skipped: v keeps its value.
  ProgramFaultHandler(f);
  ev.skippedFaultCount += 1;
  return fault::kNone;
}

// primary = "(" expression ")" | number | ("NOT" | "SQR" | "FCT") "(" expression ")"
// Every fault raised while it runs, however deep, ends here: evalError takes the
// code and the slot keeps what was last stored in it.
[[gnu::always_inline]] inline void Primary(Evaluator& ev, double& v) {
  ++ev.primaryDepth;
  const FaultCode f = PrimaryBody(ev, v);
  --ev.primaryDepth;
  if (f != fault::kNone) ev.evalError = f;
}

// unary = [ "-" ] primary. The sign belongs to the primary alone, so it binds
// tighter than "^": -4^4 is (-4)^4.
[[gnu::always_inline]] inline void Unary(Evaluator& ev, double& v) {
  const bool negate = CurrentOperator(ev) == '-';
  if (negate) NextToken(ev);
  Primary(ev, v);
  if (negate) v = -v;
}

// power = unary { "^" unary }, grouped from the left: 4^4^4 is (4^4)^4.
[[gnu::always_inline]] inline FaultCode PowerLevel(Evaluator& ev, double& v) {
  Unary(ev, v);
  double right = 0;  // keeps its value from one pass to the next
  while (CurrentOperator(ev) == '^') {
    NextToken(ev);
    Unary(ev, right);
    if (const FaultCode f = Apply(ev, '^', v, right)) return f;
  }
  return fault::kNone;
}

// term = power { ("*" | "/") power }
[[gnu::always_inline]] inline FaultCode Term(Evaluator& ev, double& v) {
  if (const FaultCode f = PowerLevel(ev, v)) return f;
  double right = 0;
  for (char op = CurrentOperator(ev); op == '*' || op == '/'; op = CurrentOperator(ev)) {
    NextToken(ev);
    if (const FaultCode f = PowerLevel(ev, right)) return f;
    if (const FaultCode f = Apply(ev, op, v, right)) return f;
  }
  return fault::kNone;
}

// expression = term { ("+" | "-") term }
FaultCode Expression(Evaluator& ev, double& v) {
  // A single digit that no operator of the three levels follows, like the
  // argument of fct(4), is the whole expression; the descent would only read it.
  if (ev.tokenKind == TokenKind::Number && ev.tokenLength == 1) {
    const char next = ev.evalText[ev.scanPos - 1];  // the sentinel at the end
    if (next != '+' && next != '-' && next != '*' && next != '/' && next != '^') {
      v = ev.tokenText[0] - '0';
      NextToken(ev);
      return fault::kNone;
    }
  }
  if (const FaultCode f = Term(ev, v)) return f;
  double right = 0;
  for (char op = CurrentOperator(ev); op == '+' || op == '-'; op = CurrentOperator(ev)) {
    NextToken(ev);
    if (const FaultCode f = Term(ev, right)) return f;
    if (const FaultCode f = Apply(ev, op, v, right)) return f;
  }
  return fault::kNone;
}

}  // namespace

FaultCode ApplyOperator(Evaluator& ev, char op, double& v, double r) { return Apply(ev, op, v, r); }
FaultCode ParseExpression(Evaluator& ev, double& v) { return Expression(ev, v); }
FaultCode ParseTerm(Evaluator& ev, double& v) { return Term(ev, v); }
FaultCode ParsePower(Evaluator& ev, double& v) { return PowerLevel(ev, v); }
void ParseUnary(Evaluator& ev, double& v) { Unary(ev, v); }
void ParsePrimary(Evaluator& ev, double& v) { Primary(ev, v); }

}  // namespace velta
