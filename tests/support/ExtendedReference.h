#pragma once
// A reference for the five operations of the extended format, written apart
// from the program's own: the exact result in integers, rounded by rule first
// to a 64-bit significand and then to double. On x86-64 the x87 format, which
// computes each of these operations exactly so, serves as a second oracle.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "NumericSupport.h"
#include "runtime/FaultCodes.h"
#include "runtime/numeric/Numeric.h"

namespace velta::reference {

using test::BitLength;
using test::u128;

// A small deterministic generator for the tests' operand searches.
struct Lcg {
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  std::uint64_t Next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 11;
  }
  std::uint64_t Significand() { return (Next() & ((1ULL << 52) - 1)) | (1ULL << 52); }
  // A 53-bit significand shifted right by `shift`, times 2^e with e from lowest
  // to lowest + spread - 1: drawn in that order whatever the compiler.
  double Draw(int lowest, int spread, int shift = 0) {
    const std::uint64_t m = Significand() >> shift;
    const int e = lowest + static_cast<int>(Next() % static_cast<std::uint64_t>(spread));
    return std::ldexp(static_cast<double>(m), e);
  }
};

// The value (m, plus something strictly between 0 and 1 when sticky) * 2^scale.
struct Exact {
  bool negative = false;
  u128 m = 0;
  int scale = 0;
  bool sticky = false;
};

// |d| = m * 2^e with m in [2^52, 2^53), denormals included, or m = 0.
struct Parts {
  bool negative;
  std::uint64_t m;
  int e;
};

inline Parts PartsOf(double d) {
  const auto bits = BitsOf(d);
  Parts p{(bits >> 63) != 0, bits & ((1ULL << 52) - 1), -1074};
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased != 0) {
    p.m |= 1ULL << 52;
    p.e = biased - 1075;
  }
  if (p.m == 0) return p;
  while ((p.m >> 52) == 0) {
    p.m <<= 1;
    --p.e;
  }
  return p;
}

inline Exact ExactSum(double a, double b) {
  Parts x = PartsOf(a);
  Parts y = PartsOf(b);
  if (x.m == 0 && y.m == 0) return {x.negative && y.negative, 0, 0, false};
  if (y.m == 0) return {x.negative, x.m, x.e, false};
  if (x.m == 0) return {y.negative, y.m, y.e, false};
  if (y.e > x.e || (y.e == x.e && y.m > x.m)) std::swap(x, y);
  const int gap = x.e - y.e;
  const bool same = x.negative == y.negative;
  if (gap <= 74) {
    const u128 big = u128{x.m} << gap;
    const u128 m = same ? big + y.m : big - y.m;
    return {m != 0 && x.negative, m, y.e, false};
  }
  // y lies below 2^(x.e - 22): less than one unit of 2^(x.e - 20).
  const u128 big = u128{x.m} << 20;
  return {x.negative, same ? big : big - 1, x.e - 20, true};
}

inline Exact ExactProduct(double a, double b) {
  const Parts x = PartsOf(a);
  const Parts y = PartsOf(b);
  return {x.negative != y.negative, u128{x.m} * y.m, x.e + y.e, false};
}

inline Exact ExactQuotient(double a, double b) {
  const Parts x = PartsOf(a);
  const Parts y = PartsOf(b);
  const u128 numerator = u128{x.m} << 75;
  return {x.negative != y.negative, numerator / y.m, x.e - y.e - 75, numerator % y.m != 0};
}

// The largest r with r * r <= n, by bisection.
inline std::uint64_t FloorRoot(u128 n) {
  std::uint64_t low = 0;
  std::uint64_t high = ~0ULL;
  while (low < high) {
    const std::uint64_t mid = low + (high - low) / 2 + 1;
    if (u128{mid} * mid <= n) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return low;
}

inline Exact ExactRoot(double v) {
  const Parts x = PartsOf(v);
  if (x.m == 0) return {x.negative, 0, 0, false};
  // n = m * 2^shift in [2^126, 2^128) with e - shift even; its root r has 64
  // bits, and 2 sqrt(n) lies in [2r, 2r + 1) or [2r + 1, 2r + 2).
  const int shift = ((x.e - 74) % 2 == 0) ? 74 : 75;
  const u128 n = u128{x.m} << shift;
  const std::uint64_t r = FloorRoot(n);
  const u128 rest = n - u128{r} * r;
  return {false, (u128{r} << 1) + (rest > r ? 1 : 0), (x.e - shift) / 2 - 1, rest != 0};
}

// Drops the lowest `drop` bits of m, to nearest with ties to even.
inline u128 RoundOff(u128 m, int drop, bool sticky) {
  if (drop <= 0) return m;
  if (drop > BitLength(m)) return 0;  // below half of the last kept bit
  const u128 kept = m >> drop;
  const u128 rest = m & ((u128{1} << drop) - 1);
  const u128 half = u128{1} << (drop - 1);
  const bool up = rest > half || (rest == half && (sticky || (kept & 1) != 0));
  return kept + (up ? 1 : 0);
}

struct Outcome {
  FaultCode fault = fault::kNone;
  std::uint64_t bits = 0;  // of the double, when there is no fault
  bool operator==(const Outcome&) const = default;
};

inline std::string Describe(const Outcome& o) {
  char text[80];
  if (o.fault != fault::kNone) {
    std::snprintf(text, sizeof text, "fault %d", o.fault);
  } else {
    std::snprintf(text, sizeof text, "%016llx (%.17g)", static_cast<unsigned long long>(o.bits),
                  DoubleOfBits(o.bits));
  }
  return text;
}

inline Outcome Stored(FaultCode fault, double value) {
  return {fault, fault == fault::kNone ? BitsOf(value) : 0};
}

// To double: 53 significant bits, or down to the denormals' 2^-1074.
inline Outcome ToDouble(bool negative, u128 m, int scale, bool sticky) {
  if (m != 0) {
    const int top = BitLength(m) - 1 + scale;
    const int lowest = std::max(top - 52, -1074);
    if (lowest > scale) {
      m = RoundOff(m, lowest - scale, sticky);
      scale = lowest;
    }
  }
  if (m != 0 && BitLength(m) - 1 + scale > 1023) return {fault::kOverflow, 0};
  const double magnitude = std::ldexp(static_cast<double>(static_cast<std::uint64_t>(m)), scale);
  return Stored(fault::kNone, negative ? -magnitude : magnitude);
}

inline Outcome RoundTwice(const Exact& x) {
  u128 m = x.m;
  int scale = x.scale;
  const int length = BitLength(m);
  if (length > 64) {
    m = RoundOff(m, length - 64, x.sticky);
    scale += length - 64;
  }
  return ToDouble(x.negative, m, scale, false);
}

inline Outcome RoundOnce(const Exact& x) { return ToDouble(x.negative, x.m, x.scale, x.sticky); }

enum class Op : char { Add = '+', Subtract = '-', Multiply = '*', Divide = '/', Root = 'r' };

inline Exact ExactResult(Op op, double a, double b) {
  switch (op) {
    case Op::Add:
      return ExactSum(a, b);
    case Op::Subtract:
      return ExactSum(a, -b);
    case Op::Multiply:
      return ExactProduct(a, b);
    case Op::Divide:
      return ExactQuotient(a, b);
    case Op::Root:
      return ExactRoot(a);
  }
  return {};
}

// The faults the operands decide, before any value.
inline bool OperandFault(Op op, double a, double b, Outcome& out) {
  if (op == Op::Divide && b == 0) {
    out = {a == 0 ? fault::kOverflow : fault::kDivisionByZero, 0};
    return true;
  }
  if (op == Op::Root && a < 0) {
    out = {fault::kIllegalFunctionCall, 0};
    return true;
  }
  return false;
}

inline Outcome Reference(Op op, double a, double b) {
  Outcome out;
  if (OperandFault(op, a, b, out)) return out;
  return RoundTwice(ExactResult(op, a, b));
}

// The operation as the evaluator runs it.
inline Outcome RunOperation(Op op, double a, double b) {
  double out = 0;
  FaultCode fault = fault::kNone;
  switch (op) {
    case Op::Add:
      fault = Add(a, b, out);
      break;
    case Op::Subtract:
      fault = Subtract(a, b, out);
      break;
    case Op::Multiply:
      fault = Multiply(a, b, out);
      break;
    case Op::Divide:
      fault = Divide(a, b, out);
      break;
    case Op::Root:
      fault = SquareRoot(a, out);
      break;
  }
  return Stored(fault, out);
}

// The x87 format rounds every one of these operations once to 64 bits.
inline bool HasX87Format() {
#if defined(__x86_64__) || defined(__i386__)
  return std::numeric_limits<long double>::digits == 64;
#else
  return false;
#endif
}
inline const char* kNoX87 = "no x87 extended format on this machine to compare with";

// Each step in long double, stored to double; only meaningful when HasX87Format().
inline Outcome RunX87(Op op, double a, double b) {
  Outcome out;
  if (OperandFault(op, a, b, out)) return out;
  const long double x = a;
  const long double y = b;
  long double r = 0;
  switch (op) {
    case Op::Add:
      r = x + y;
      break;
    case Op::Subtract:
      r = x - y;
      break;
    case Op::Multiply:
      r = x * y;
      break;
    case Op::Divide:
      r = x / y;
      break;
    case Op::Root:
      r = std::sqrt(x);
      break;
  }
  const auto d = static_cast<double>(r);
  if (!std::isfinite(d)) return {fault::kOverflow, 0};
  return Stored(fault::kNone, d);
}

inline std::string Operands(Op op, double a, double b) {
  char text[120];
  std::snprintf(text, sizeof text, "%c %016llx (%a) %016llx (%a)", static_cast<char>(op),
                static_cast<unsigned long long>(BitsOf(a)), a,
                static_cast<unsigned long long>(BitsOf(b)), b);
  return text;
}

}  // namespace velta::reference
