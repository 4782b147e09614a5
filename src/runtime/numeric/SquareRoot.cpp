#include "runtime/numeric/SquareRoot.h"

#include <cmath>
#include <cstdint>

#include "runtime/numeric/Wide128.h"

namespace velta {

FaultCode SquareRootInExtended(double v, double& out) {
  if (v < 0) return fault::kIllegalFunctionCall;
  const double s = std::sqrt(v);
  if (!IsOdd(s)) {
    out = s;
    return fault::kNone;
  }
  return StoreDouble(RoundedSquareRoot(v), out);
}

Extended RoundedSquareRoot(double v) {
  const Extended x = ToExtended(v);
  if (x.significand == 0) return x;  // the root of -0 is -0
  // v = m * 2^e with m of 53 bits; m shifted to 127 or 128 bits, so that the
  // exponent left over is even, has a root of 64 bits.
  const std::uint64_t m = x.significand >> 11;
  const int e = x.exponent + 11;
  const int shift = 74 + ((e - 74) & 1);
  Wide remainder = 0;
  const std::uint64_t root = IntegerSquareRoot(static_cast<Wide>(m) << shift, remainder);
  // The root is root + f with 0 <= f < 1, and f is never exactly 1/2; f >= 1/2
  // exactly when the remainder exceeds root. Twice the root, floored, gives the
  // 65 bits the rounding needs, and a non-zero remainder the sticky bit.
  const Wide twice = (static_cast<Wide>(root) << 1) | (remainder > root ? 1 : 0);
  return RoundToExtended(false, twice, (e - shift) / 2 - 1, remainder != 0);
}

}  // namespace velta
