// Arbitrary bytes as an evaluation text. Evaluate must give the same outcome for
// the same text however often it runs, must not care about case or spaces, may
// report only codes of the fault table, never leaves an infinity or a NaN as the
// value, keeps its scan within the text, and must leave the floating-point
// control state as it found it.
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "eval/ExpressionScanner.h"
#include "runtime/FaultCodes.h"

namespace {

// Rounding mode, precision and exception masks; the sticky exception flags are
// left out, since inexact and overflow results are expected on the way.
struct FpControl {
  int rounding = 0;
  unsigned x87Control = 0;
  unsigned sseControl = 0;
  bool operator==(const FpControl&) const = default;
};

FpControl ReadFpControl() {
  FpControl control;
  control.rounding = std::fegetround();
#if defined(__x86_64__) && defined(__GLIBC__)
  std::fenv_t env;
  fegetenv(&env);
  control.x87Control = env.__control_word;
  constexpr unsigned kSseFlagBits = 0x3F;
  control.sseControl = env.__mxcsr & ~kSseFlagBits;
#endif
  return control;
}

struct Outcome {
  std::uint64_t bits = 0;
  std::int16_t evalError = 0;
  bool operator==(const Outcome&) const = default;
};

[[noreturn]] void Fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "EvaluateFuzz: %s for a text of %zu bytes\n", what, text.size());
  std::abort();
}

Outcome Run(velta::Evaluator& ev, std::string_view text) {
  const double countBefore = ev.calculationCount;
  if (!ev.SetEvalText(text)) Fail("SetEvalText refused a text within the limit", text);
  velta::Evaluate(ev, nullptr, {});
  if (ev.calculationCount != countBefore + 1) Fail("calculationCount did not rise by one", text);
  // The scan never runs past the text (the store is larger than the text, so an
  // overrun would go unseen by the address checks).
  if (ev.ScanPos() < 1 || ev.ScanPos() > ev.evalLength + 1) Fail("scanPos left the text", text);
  Outcome outcome;
  std::memcpy(&outcome.bits, &ev.value, sizeof outcome.bits);
  outcome.evalError = ev.evalError;
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > velta::kMaxEvalTextLength) return -1;  // the probe refuses these with "fatal 14"
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  static velta::Evaluator first;
  static velta::Evaluator second;
  const FpControl before = ReadFpControl();
  const Outcome outcome = Run(first, text);
  if (!(ReadFpControl() == before)) Fail("the floating-point control state changed", text);

  if (outcome.evalError != 0 && velta::FaultName(outcome.evalError) == nullptr) {
    Fail("evalError is no code of the fault table", text);
  }
  if (!std::isfinite(first.value)) Fail("the value is not finite", text);

  // A fresh evaluator on the same bytes.
  if (!(Run(second, text) == outcome)) Fail("a second evaluation differs", text);

  // The normalised text left in evalText reads the same once more.
  const std::string_view normalised(first.evalText, static_cast<std::size_t>(first.evalLength));
  char copy[velta::kMaxEvalTextLength];
  std::memcpy(copy, normalised.data(), normalised.size());
  if (!(Run(second, {copy, normalised.size()}) == outcome)) {
    Fail("the normalised text evaluates differently", text);
  }

  // Letters in lower case and one more space change nothing.
  char variant[velta::kMaxEvalTextLength];
  std::size_t length = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (i == size / 2 && size < velta::kMaxEvalTextLength) variant[length++] = ' ';
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    variant[length++] = c;
  }
  if (!(Run(second, {variant, length}) == outcome)) Fail("case or spaces changed the outcome", text);
  return 0;
}
