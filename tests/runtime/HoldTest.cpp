// The hold: what a signal defers inside it acts once, when the outermost
// section is left, and an end on another thread takes it only when no section
// is in force.
#include <gtest/gtest.h>

#include "runtime/Hold.h"

namespace velta {
namespace {

int released = 0;
void CountRelease() { ++released; }

struct Parked {};
[[noreturn]] void ThrowParked() { throw Parked{}; }

class Hold : public ::testing::Test {
 protected:
  void SetUp() override {
    AddHoldReleaseHook(CountRelease);
    ResetHold();
    released = 0;
  }
  void TearDown() override { ResetHold(); }
};

TEST_F(Hold, DeferredInsideNestedSectionsActsOnceWhenTheOutermostEnds) {
  EXPECT_FALSE(HoldInForce());
  EXPECT_FALSE(DeferToHoldEnd()) << "outside the hold the handler acts at once";
  {
    const HoldSection outer;
    {
      const HoldSection inner;
      EXPECT_TRUE(HoldInForce());
      EXPECT_TRUE(DeferToHoldEnd());
    }
    EXPECT_EQ(released, 0) << "an inner section's end lets nothing act";
    EXPECT_TRUE(HoldInForce());
  }
  EXPECT_EQ(released, 1);
  EXPECT_FALSE(HoldInForce());
  { const HoldSection again; }
  EXPECT_EQ(released, 1) << "a section with nothing deferred releases nothing";
}

TEST_F(Hold, AnEndOnAnotherThreadWaitsForTheSectionsAndThenKeepsThemOut) {
  {
    const HoldSection writing;
    RequestHoldForEnd(ThrowParked);
    EXPECT_FALSE(TryTakeHoldForEnd()) << "a section is in force";
    // One inside a section already begun still goes on, so that the outer can end.
    { const HoldSection nested; }
  }
  EXPECT_TRUE(TryTakeHoldForEnd());
  EXPECT_THROW(HoldSection{}, Parked) << "nothing is begun once the end has the hold";
  EXPECT_FALSE(DeferToHoldEnd());
}

}  // namespace
}  // namespace velta
