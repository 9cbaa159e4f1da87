// The hold on stop requests while the message base changes: a stop asked for meanwhile
// waits for the release, one asked for before stops at once, and power-off ends the hold.
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/host/pc/machine.h"
#include "platform/pc.h"

namespace {

class StopHoldTest : public ::testing::Test {
 protected:
  StopHoldTest() {
    host::PcOptions Options;
    Options.Time = host::TimeSource::Virtual;
    host::StartPc(Options);
  }
  ~StopHoldTest() override { host::StopPc(); }
};

TEST_F(StopHoldTest, AStopAskedForWhileHeldTakesEffectAtTheRelease) {
  host::HoldStops();
  host::RequestStop(SIGTERM);
  EXPECT_NO_THROW(WaitDelayUnits(44)) << "a wait while held goes on";
  try {
    host::ReleaseStops();
    ADD_FAILURE() << "the release went on";
  } catch (const host::Interrupted& Stop) {
    EXPECT_EQ(Stop.Signal, SIGTERM);
  }
  EXPECT_FALSE(host::StopsHeld());
}

TEST_F(StopHoldTest, AStopAskedForBeforeStopsAtTheHold) {
  host::RequestStop(SIGHUP);
  EXPECT_THROW(host::HoldStops(), host::Interrupted);
  EXPECT_FALSE(host::StopsHeld());
}

TEST_F(StopHoldTest, DroppingTheHoldOrPoweringOffEndsItWithoutStopping) {
  host::HoldStops();
  EXPECT_TRUE(host::StopsHeld());
  host::DropStopHold();
  EXPECT_FALSE(host::StopsHeld());
  host::HoldStops();
  host::StopPc();
  EXPECT_FALSE(host::StopsHeld());
  EXPECT_NO_THROW(host::ReleaseStops());
}

}  // namespace
