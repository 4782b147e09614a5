#include "PowerOracle.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "NumericSupport.h"
#include "runtime/numeric/DoubleFields.h"
#include "runtime/numeric/Extended.h"
#include "runtime/numeric/Numeric.h"

#if VELTA_HAVE_MPFR
#include <mpfr.h>
#endif

namespace velta::test {

namespace {

PowerOutcome Fault(FaultCode code) { return {code, 0.0}; }
PowerOutcome Value(double v) { return {fault::kNone, v}; }

PowerOutcome Stored(FaultCode (*power)(double, double, Extended&), double x, double y) {
  Extended result;
  PowerOutcome out;
  out.fault = power(x, y, result);
  if (out.fault == fault::kNone) out.fault = StoreDouble(result, out.value);
  return out;
}

#if VELTA_HAVE_MPFR
// Enough bits that log2 b, irrational unless b is a power of two, cannot put
// y * log2 b on the wrong side of a 64-bit rounding boundary.
constexpr mpfr_prec_t kLogBits = 4096;

// A positive r (64 bits) rounded to double with the double's subnormals, or an
// overflow; `negate` flips the sign last, rounding being symmetric.
PowerOutcome ToDouble(mpfr_t r, bool negate) {
  const long e = mpfr_get_exp(r);  // r = m * 2^e, 1/2 <= m < 1
  if (e > 1024) return Fault(fault::kOverflow);
  double v = 0;
  const long precision = e + 1074 < 53 ? e + 1074 : 53;  // bits from 2^(e-1) down to 2^-1074
  if (precision >= 1) {
    mpfr_t d;
    mpfr_init2(d, 64);
    mpfr_set(d, r, MPFR_RNDN);
    mpfr_prec_round(d, precision, MPFR_RNDN);
    if (mpfr_get_exp(d) > 1024) {
      mpfr_clear(d);
      return Fault(fault::kOverflow);
    }
    v = mpfr_get_d(d, MPFR_RNDN);  // exact
    mpfr_clear(d);
  } else if (precision == 0 && mpfr_cmp_ui_2exp(r, 1, -1075) > 0) {
    v = 0x1p-1074;  // above half the smallest subnormal; exactly half goes to the even 0
  }
  return Value(negate ? -v : v);
}

// b ^ y for b > 0 by the exponential step: t decides, then the value.
PowerOutcome Exponential(double b, double y, bool negate) {
  mpfr_t logarithm, t, value, base, exponent;
  mpfr_inits2(kLogBits + 64, logarithm, t, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(logarithm, b, MPFR_RNDN);
  mpfr_log2(logarithm, logarithm, MPFR_RNDN);
  mpfr_mul_d(t, logarithm, y, MPFR_RNDN);
  mpfr_prec_round(t, 64, MPFR_RNDN);  // t as one extended operation
  const bool tPositive = mpfr_sgn(t) > 0;
  mpfr_abs(t, t, MPFR_RNDN);
  PowerOutcome out;
  if (mpfr_zero_p(t) || mpfr_cmp_ui_2exp(t, 1, -16382) < 0) {
    out = Value(negate ? -1.0 : 1.0);
  } else if (mpfr_cmp_ui_2exp(t, 1, 14) >= 0) {
    out = tPositive ? Fault(fault::kOverflow) : Value(0.0);  // +0 even when negated
  } else {
    mpfr_inits2(64, value, base, exponent, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(base, b, MPFR_RNDN);
    mpfr_set_d(exponent, y, MPFR_RNDN);
    mpfr_pow(value, base, exponent, MPFR_RNDN);
    out = ToDouble(value, negate);
    mpfr_clears(value, base, exponent, static_cast<mpfr_ptr>(nullptr));
  }
  mpfr_clears(logarithm, t, static_cast<mpfr_ptr>(nullptr));
  return out;
}
#else
PowerOutcome Exponential(double, double, bool) {
  return Fault(-1);
}  // never called: see HavePowerOracle
#endif

}  // namespace

bool HavePowerOracle(std::string& why) {
#if VELTA_HAVE_MPFR
  why.clear();
  return true;
#else
  why =
      "GNU MPFR was not found when the tests were configured (Debian: libmpfr-dev); the oracle "
      "comparisons are skipped";
  return false;
#endif
}

PowerOutcome OraclePower(double x, double y) {
  bool negate = false;
  double b = x;
  if (std::signbit(x)) {
    if (y == 0) return Value(1.0);
    const double magnitude = std::fabs(y);
    if (magnitude < 1 || magnitude >= 0x1p64 || std::floor(magnitude) != magnitude) {
      return Fault(fault::kIllegalFunctionCall);
    }
    negate = magnitude < 0x1p53 && std::fmod(magnitude, 2.0) == 1.0;
    b = -x;
  } else if (x == 0) {
    if (y < 0 || (y == 0 && std::signbit(y))) return Fault(fault::kIllegalFunctionCall);
    return Value(y == 0 ? 1.0 : 0.0);
  }
  if (b == 0) return y > 0 ? Value(0.0) : Fault(fault::kOverflow);  // t is -inf or +inf
  return Exponential(b, y, negate);
}

bool OracleExtendedPower(double x, double y, Extended& result) {
#if VELTA_HAVE_MPFR
  mpfr_t value, base, exponent;
  mpfr_inits2(64, value, base, exponent, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(base, x, MPFR_RNDN);
  mpfr_set_d(exponent, y, MPFR_RNDN);
  mpfr_pow(value, base, exponent, MPFR_RNDN);
  const long e = mpfr_get_exp(value);  // value = m * 2^e, 1/2 <= m < 1
  mpfr_mul_2si(value, value, 64 - e, MPFR_RNDN);  // exact: a 64-bit whole number
  static_assert(sizeof(unsigned long) == 8, "mpfr_get_ui takes the whole significand");
  result = Extended{mpfr_get_ui(value, MPFR_RNDN), static_cast<int>(e - 64), false};
  mpfr_clears(value, base, exponent, static_cast<mpfr_ptr>(nullptr));
  return true;
#else
  (void)x;
  (void)y;
  (void)result;
  return false;
#endif
}

PowerOutcome ProgramPower(double x, double y) { return Stored(Power, x, y); }
PowerOutcome ProgramPowerByGeneralMethod(double x, double y) {
  return Stored(PowerByGeneralMethod, x, y);
}

std::string Describe(const PowerOutcome& outcome) {
  const std::uint64_t bits = BitsOf(outcome.value);
  char text[64];
  if (outcome.fault != fault::kNone) {
    std::snprintf(text, sizeof text, "fault %d", outcome.fault);
  } else {
    std::snprintf(text, sizeof text, "%016llx (%.17g)", static_cast<unsigned long long>(bits),
                  outcome.value);
  }
  return text;
}

bool operator==(const PowerOutcome& a, const PowerOutcome& b) {
  if (a.fault != b.fault) return false;
  return a.fault != fault::kNone || BitsOf(a.value) == BitsOf(b.value);
}

}  // namespace velta::test
