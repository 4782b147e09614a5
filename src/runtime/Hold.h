#pragma once

// The hold: one count of the sections that must not be cut, a console write
// under way or the report being written, shared by every platform. An end or a
// stop that comes inside it is recorded by whoever handles it and acted on when
// the outermost section is left, through the hooks that were added here.
namespace velta {

class HoldSection {
 public:
  HoldSection();
  ~HoldSection();
  HoldSection(const HoldSection&) = delete;
  HoldSection& operator=(const HoldSection&) = delete;
};

// True while a section is in force.
bool HoldInForce();

// For a signal handler on the thread that holds: when a section is in force,
// notes that something waits for its end and returns true; otherwise false,
// and the handler acts at once. Safe in a signal handler.
bool DeferToHoldEnd();

// Called, in the order added, when the outermost section is left after a
// DeferToHoldEnd; each looks at what it recorded itself.
using HoldHook = void (*)();
void AddHoldReleaseHook(HoldHook hook);

// For an end on another thread (a console control event): asks the hold for
// good. From now on a section that is begun calls `parked`, which never
// returns (the process is about to go); one inside a section already begun
// goes on, so that the outermost can end.
void RequestHoldForEnd(HoldHook parked);
// Takes the hold once no section is in force; true when it was taken.
bool TryTakeHoldForEnd();
// No section and no end: for a console backend that starts afresh.
void ResetHold();

// Before each write to a descriptor that may have to wait for its device (a
// console stream, a FIFO as velta.txt): the gate that the end by a signal
// sets. While an end waits it returns once the device takes bytes, or ends
// the program there; otherwise, and with no gate set, it returns at once.
using WriteGate = void (*)(int fd);
void SetWriteGate(WriteGate gate);
void PassWriteGate(int fd);

}  // namespace velta
