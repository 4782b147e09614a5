/*
 * Keeps three independent process-wide flags about input; they do not count, so two breaks before
 * a check read as one.
 */
#include "runtime/input/InputEvents.h"

#include <atomic>

namespace velta {

namespace {
// Lock-free atomics: safe in a signal handler and across threads.
std::atomic<int> readingLine{0};
std::atomic<int> breakRequested{0};
std::atomic<int> continued{0};
}  // namespace

void SetReadingLine(bool reading) { readingLine.store(reading ? 1 : 0); }
bool ReadingLineNow() { return readingLine.load() != 0; }

void RequestBreak() { breakRequested.store(1); }
void ClearBreak() { breakRequested.store(0); }
bool BreakRequested() { return breakRequested.load() != 0; }

void NoteContinued() { continued.store(1); }
// Reads and clears in one step: with a separate load and store, a continue noted between them
// would be lost.
bool TakeContinued() { return continued.exchange(0) != 0; }
bool ContinuedSince() { return continued.load() != 0; }

}  // namespace velta
