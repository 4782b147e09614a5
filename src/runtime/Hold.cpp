#include "runtime/Hold.h"

#include <atomic>

namespace velta {

namespace {

// The count of sections in force, with kEndWanted set once an end on another
// thread waits for them and kEnding once it has the hold. Lock-free atomics are
// safe in a signal handler as well as across threads.
constexpr long kEndWanted = 0x40000000;
constexpr long kEnding = -1;
std::atomic<long> claim{0};
std::atomic<int> deferred{0};
std::atomic<HoldHook> parkedHook{nullptr};

constexpr int kMaxHooks = 4;
HoldHook releaseHooks[kMaxHooks] = {};
int hookCount = 0;

std::atomic<WriteGate> writeGate{nullptr};

}  // namespace

HoldSection::HoldSection() {
  for (long current = claim.load();;) {
    // An end on another thread has the hold, or waits for it with no section
    // in force: nothing more is begun.
    if (current == kEnding || current == kEndWanted) {
      parkedHook.load()();
    } else if (claim.compare_exchange_weak(current, current + 1)) {
      return;
    }
  }
}

HoldSection::~HoldSection() {
  const long left = claim.fetch_sub(1) - 1;
  if ((left & ~kEndWanted) != 0 || deferred.load() == 0) return;
  deferred.store(0);
  for (int i = 0; i < hookCount; ++i) releaseHooks[i]();
}

bool HoldInForce() {
  const long current = claim.load();
  return current != kEnding && (current & ~kEndWanted) != 0;
}

bool DeferToHoldEnd() {
  if (!HoldInForce()) return false;
  deferred.store(1);
  return true;
}

void AddHoldReleaseHook(HoldHook hook) {
  for (int i = 0; i < hookCount; ++i) {
    if (releaseHooks[i] == hook) return;
  }
  if (hookCount < kMaxHooks) releaseHooks[hookCount++] = hook;
}

void RequestHoldForEnd(HoldHook parked) {
  parkedHook.store(parked);
  claim.fetch_or(kEndWanted);
}

void ResetHold() {
  claim.store(0);
  deferred.store(0);
}

bool TryTakeHoldForEnd() {
  long expected = kEndWanted;
  return claim.compare_exchange_strong(expected, kEnding);
}

void SetWriteGate(WriteGate gate) { writeGate.store(gate); }

void PassWriteGate(int fd) {
  if (const WriteGate gate = writeGate.load()) gate(fd);
}

}  // namespace velta
