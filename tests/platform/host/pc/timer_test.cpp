// The BIOS timer tick and virtual time: the tick count and its midnight wrap, the ticks a
// wait delivers, the clock's date and time, the wait observer and the stop request.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <thread>
#include <vector>

#include "platform/host/pc/machine.h"
#include "platform/host/testing/simulated_pc.h"
#include "platform/pc.h"

namespace {

// Checks that virtual time moves only through Tick and the waits, and that the tick count, the 1Ch
// handler and the clock agree about it. Most tests start a machine at a chosen moment, wait some
// delay units and compare what was counted. CountUserTick, hooked to the timer vector, records its
// results in file-level variables, so a test resets the ones it reads.
constexpr uint8_t UserTick = 0x1C;

host::LocalDateTime At(int Year, int Month, int Day, int Weekday, int Hour, int Minute, int Second,
                       int Hundredths) {
  return host::LocalDateTime{Year, Month, Day, Weekday, Hour, Minute, Second, Hundredths};
}

host::SimulatedPcOptions StartingAt(const host::LocalDateTime& Start) {
  host::SimulatedPcOptions Options;
  Options.Start = Start;
  return Options;
}

struct MidnightCase {
  uint32_t Before;
  uint32_t Ticks;
  uint32_t After;
  uint8_t Flag;
};

TEST(PcTimer, TheTickCountWrapsAtMidnightAndSetsTheFlag) {
  const MidnightCase Cases[] = {
      {TicksPerDay - 2, 1, TicksPerDay - 1, 0},
      {TicksPerDay - 1, 1, 0, 1},
      {TicksPerDay - 1, 3, 2, 1},
      {0, 5, 5, 0},
  };
  // One tick before midnight, three ticks count 0, 1, 2, so the count ends at 2. The flag stays
  // set after the tick that wrapped.
  for (const MidnightCase& Case : Cases) {
    host::SimulatedPc Pc;
    Pc.SetTickCount(Case.Before);
    Pc.Tick(Case.Ticks);
    EXPECT_EQ(Pc.TickCount(), Case.After) << Case.Before << " + " << Case.Ticks;
    EXPECT_EQ(PeekByte(BiosData(BiosDataArea::MidnightFlag)), Case.Flag) << Case.Before;
  }
}

struct StartCase {
  host::LocalDateTime Start;
  uint32_t Ticks;
};

TEST(PcTimer, TheTickCountStartsFromTheTimeOfDay) {
  const StartCase Cases[] = {
      {At(1995, 1, 1, 0, 0, 0, 0, 0), 0},
      {At(1995, 1, 1, 0, 0, 0, 0, 6), 1},
      {At(1995, 1, 1, 0, 12, 0, 0, 0), 786521},
      {At(1994, 12, 21, 3, 14, 30, 0, 0), 950379},
      {At(1995, 1, 1, 0, 23, 59, 59, 99), TicksPerDay - 1},  // the BIOS's last tick of the day
  };
  // The count is the time of day times about 18.2065 ticks a second, rounded down: 14:30 is 52200
  // s, or 950379.9 ticks, and gives 950379. The last moment of the day must still stay below
  // TicksPerDay.
  for (const StartCase& Case : Cases) {
    const host::SimulatedPc Pc{StartingAt(Case.Start)};
    EXPECT_EQ(Pc.TickCount(), Case.Ticks) << Case.Start.Hour << ":" << Case.Start.Minute;
  }
}

uint32_t UserTicks = 0;
std::vector<int> TickMoments;  // seconds x 100 + hundredths of the virtual clock at each tick
// Once false it stays false, so a single tick on another thread is enough to fail the check.
bool OnlyOnTheTestThread = true;
// Taken during static initialisation, on the thread that later runs the tests.
const std::thread::id TestThread = std::this_thread::get_id();

// An interrupt handler takes no arguments and returns nothing, so what it sees has to go into the
// variables above.
void CountUserTick() {
  ++UserTicks;
  OnlyOnTheTestThread = OnlyOnTheTestThread && std::this_thread::get_id() == TestThread;
  const host::LocalDateTime Now = host::CurrentDateTime();
  TickMoments.push_back(Now.Second * 100 + Now.Hundredths);
}

struct WaitCase {
  std::initializer_list<uint32_t> Waits;
  uint32_t Ticks;
};

// A tick takes about 54.9 ms, which 43 units do not reach and 44 do. The rest of a wait carries
// over to the next: 4000 units give 90 ticks, but twice 4000 give 181, since the two remainders
// add up to one more.
TEST(PcTimer, VirtualWaitsDeliverTheTicksThatFallDue) {
  const WaitCase Cases[] = {
      {{0}, 0},
      {{43}, 0},
      {{44}, 1},
      {{43, 1}, 1},
      {{11, 11, 11, 11}, 1},
      {{45, 43}, 2},
      {{4000}, 90},
      {{4000, 4000}, 181},
      {{3000, 25, 25, 25}, 69},
  };
  for (const WaitCase& Case : Cases) {
    // Starting at midnight makes the tick count begin at 0, so it can be compared directly with
    // the number of handler calls.
    host::SimulatedPc Pc{StartingAt(At(1995, 1, 1, 0, 0, 0, 0, 0))};
    PokeDword(VectorAddress(UserTick), InterruptEntry(CountUserTick));
    UserTicks = 0;
    uint64_t Total = 0;
    for (const uint32_t Units : Case.Waits) {
      WaitDelayUnits(Units);
      Total += Units;
    }
    EXPECT_EQ(UserTicks, Case.Ticks) << "after " << Total << " units";
    EXPECT_EQ(Pc.TickCount(), Case.Ticks);
    EXPECT_EQ(Pc.DelayUnitsWaited(), Total);
  }
}

TEST(PcTimer, EachVirtualTickRunsAtItsMomentOnTheWaitingThread) {
  const host::SimulatedPc Pc{StartingAt(At(1995, 1, 1, 0, 0, 0, 0, 0))};
  PokeDword(VectorAddress(UserTick), InterruptEntry(CountUserTick));
  TickMoments.clear();
  const auto WallStart = std::chrono::steady_clock::now();
  WaitDelayUnits(4000);  // about five seconds of virtual time
  const auto Wall = std::chrono::steady_clock::now() - WallStart;
  // Stops the test on a wrong count, because the lines below index up to element 18.
  ASSERT_EQ(TickMoments.size(), 90U);
  // The handler reads the clock at its own tick, not at the end of the wait. Ticks 1, 2 and 3 fall
  // at 54.9, 109.9 and 164.8 ms, cut to hundredths as 5, 10 and 16.
  EXPECT_EQ(TickMoments[0], 5);
  EXPECT_EQ(TickMoments[1], 10);
  EXPECT_EQ(TickMoments[2], 16);
  EXPECT_EQ(TickMoments[17], 98);
  EXPECT_EQ(TickMoments[18], 104);
  EXPECT_EQ(host::CurrentDateTime().Second * 100 + host::CurrentDateTime().Hundredths, 499);
  EXPECT_LT(Wall, std::chrono::seconds(1)) << "virtual time takes no wall time";
  EXPECT_TRUE(OnlyOnTheTestThread);
}

struct ClockCase {
  const char* Name;
  host::LocalDateTime Start;
  uint32_t Units;
  host::LocalDateTime Expected;
};

TEST(PcTimer, TheVirtualClockRunsOnFromItsStartAcrossMidnight) {
  const ClockCase Cases[] = {
      {"no time", At(1994, 12, 21, 3, 14, 30, 0, 0), 0, At(1994, 12, 21, 3, 14, 30, 0, 0)},
      {"within the day", At(1994, 12, 21, 3, 14, 30, 0, 0), 4000,
       At(1994, 12, 21, 3, 14, 30, 4, 99)},
      {"into a new year", At(1994, 12, 31, 6, 23, 59, 58, 0), 4000, At(1995, 1, 1, 0, 0, 0, 2, 99)},
      {"into a leap day", At(1996, 2, 28, 3, 23, 59, 59, 50), 801, At(1996, 2, 29, 4, 0, 0, 0, 49)},
      {"past a leap day", At(1996, 2, 29, 4, 23, 59, 59, 50), 801, At(1996, 3, 1, 5, 0, 0, 0, 49)},
      {"February without one", At(1995, 2, 28, 2, 23, 59, 59, 50), 801,
       At(1995, 3, 1, 3, 0, 0, 0, 49)},
  };
  // 4000 units advance the clock by 4.99 s and 801 units by 0.99 s, both cut to hundredths. So
  // 23:59:58.00 becomes 00:00:02.99 of the next day, and date and weekday must move with it.
  for (const ClockCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const host::SimulatedPc Pc{StartingAt(Case.Start)};
    WaitDelayUnits(Case.Units);
    const host::LocalDateTime Now = host::CurrentDateTime();
    const host::LocalDateTime& Want = Case.Expected;
    EXPECT_EQ(std::vector<int>({Now.Year, Now.Month, Now.Day, Now.Weekday}),
              std::vector<int>({Want.Year, Want.Month, Want.Day, Want.Weekday}));
    EXPECT_EQ(std::vector<int>({Now.Hour, Now.Minute, Now.Second, Now.Hundredths}),
              std::vector<int>({Want.Hour, Want.Minute, Want.Second, Want.Hundredths}));
  }
}

TEST(PcTimer, TheObserverSeesEveryWaitBeforeItsTimePasses) {
  host::SimulatedPc Pc;
  std::vector<uint32_t> Seen;
  std::vector<uint64_t> WaitedBefore;
  Pc.OnWait([&](uint32_t Units) {
    Seen.push_back(Units);
    WaitedBefore.push_back(Pc.DelayUnitsWaited());
  });
  for (const uint32_t Units : {4000U, 0U, 25U}) {
    WaitDelayUnits(Units);
  }
  EXPECT_EQ(Seen, (std::vector<uint32_t>{4000, 0, 25}));
  // The total read inside the observer does not yet include the wait being reported. The wait of 0
  // units is reported too and adds nothing.
  EXPECT_EQ(WaitedBefore, (std::vector<uint64_t>{0, 4000, 4000}));
}

TEST(PcTimer, AStopRequestEndsTheNextWait) {
  host::SimulatedPc Pc{StartingAt(At(1995, 1, 1, 0, 0, 0, 0, 0))};
  int Observed = 0;
  Pc.OnWait([&](uint32_t) { ++Observed; });
  WaitDelayUnits(44);
  host::RequestStop(15);
  EXPECT_EQ(host::StopRequested(), 15);
  try {
    WaitDelayUnits(4000);
    ADD_FAILURE() << "the wait went on";
  } catch (const host::Interrupted& Stop) {
    EXPECT_EQ(Stop.Signal, 15);
  }
  // The wait that was stopped still reached the observer, but it threw before adding units or
  // ticks.
  EXPECT_EQ(Observed, 2);
  EXPECT_EQ(Pc.DelayUnitsWaited(), 44U) << "no time passed";
  EXPECT_EQ(Pc.TickCount(), 1U);
}

TEST(PcTimer, AStopAskedForBeforePowerOnHoldsAndEndsWithThatMachine) {
  host::StopPc();
  host::RequestStop(1);
  {
    host::SimulatedPc Pc;
    // The request made while no machine was on survives power-on and ends the very first wait.
    EXPECT_THROW(WaitDelayUnits(1), host::Interrupted);
  }
  host::SimulatedPc Next;
  // The end of the earlier machine dropped the request, so the new one starts without it.
  EXPECT_EQ(host::StopRequested(), 0);
  EXPECT_NO_THROW(WaitDelayUnits(1));
}

}  // namespace
