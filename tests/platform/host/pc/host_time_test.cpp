// The emulated PC on host time, with its real tick thread: the interrupt flag holds a tick
// that falls due, a stop request wakes a sleeping wait, waits can be made to take no time,
// and the tick thread and the program's thread share memory without a data race (run these
// under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/pc/machine.h"
#include "platform/pc.h"

namespace {

constexpr uint8_t UserTick = 0x1C;
constexpr uint32_t OneTick = 44;

// The emulated PC on the host's clock while it lives.
struct HostPc {
  explicit HostPc(host::Adapter VideoAdapter = host::Adapter::Vga) {
    host::PcOptions Options;
    Options.VideoAdapter = VideoAdapter;
    Options.Time = host::TimeSource::Host;
    host::StartPc(Options);
  }
  ~HostPc() { host::StopPc(); }
  HostPc(const HostPc&) = delete;
  HostPc& operator=(const HostPc&) = delete;
};

std::atomic<int> Ticks{0};
std::atomic<bool> InSection{false};
std::atomic<bool> RanInSection{false};

void WatchingHandler() {
  if (InSection.load()) {
    RanInSection.store(true);
  }
  Ticks.fetch_add(1);
}

// Waits, a tick at a time, until Count ticks have run; false after Limit ticks of waiting.
bool WaitForTicks(int Count, int Limit = 200) {
  for (int Waited = 0; Ticks.load() < Count && Waited < Limit; ++Waited) {
    WaitDelayUnits(OneTick);
  }
  return Ticks.load() >= Count;
}

TEST(PcHostTime, ATickHeldByTheFlagRunsAfterItIsSetAndNeverInside) {
  const HostPc Pc;
  Ticks.store(0);
  RanInSection.store(false);
  PokeDword(VectorAddress(UserTick), InterruptEntry(WatchingHandler));
  ASSERT_TRUE(WaitForTicks(1));

  DisableInterrupts();
  InSection.store(true);
  const int Before = Ticks.load();
  WaitDelayUnits(3 * OneTick);  // three tick periods with the flag clear
  EXPECT_EQ(Ticks.load(), Before);
  InSection.store(false);
  EnableInterrupts();

  // The ticks that fell due run after the flag is set: none is lost.
  EXPECT_TRUE(WaitForTicks(Before + 3));
  EXPECT_FALSE(RanInSection.load());
}

// Writes the low byte of the tick count into the top left cell, under its own clear and set
// of the flag, as the clock's snow-safe writes do.
void ScreenHandler() {
  DisableInterrupts();
  PokeWord(FarPtr{ColourVideoSegment, 0},
           MakeWord(0x1F, PeekByte(BiosData(BiosDataArea::TickCount))));
  EnableInterrupts();
  Ticks.fetch_add(1);
}

TEST(PcHostTime, TheTickThreadAndTheProgramShareMemoryWithoutARace) {
  const HostPc Pc;
  Ticks.store(0);
  PokeDword(VectorAddress(UserTick), InterruptEntry(ScreenHandler));
  std::atomic<bool> Done{false};
  // A reader such as the display copies the screen all the while.
  std::thread Reader([&Done] {
    uint8_t Screen[4000];
    while (!Done.load()) {
      host::CopyMemory(0xB8000, Screen, sizeof Screen);
    }
  });
  uint16_t Written = 0;
  while (Ticks.load() < 4) {
    for (uint16_t Cell = 1; Cell < 2000; ++Cell) {
      PokeWord(FarPtr{ColourVideoSegment, static_cast<uint16_t>(Cell * 2)}, Written);
    }
    ++Written;
    WaitDelayUnits(1);
  }
  Done.store(true);
  Reader.join();

  DisableInterrupts();
  EXPECT_EQ(PeekByte(FarPtr{ColourVideoSegment, 0}), PeekByte(BiosData(BiosDataArea::TickCount)));
  EXPECT_EQ(PeekByte(FarPtr{ColourVideoSegment, 1}), 0x1F);
  EXPECT_EQ(PeekWord(FarPtr{ColourVideoSegment, 3998}), static_cast<uint16_t>(Written - 1));
  EnableInterrupts();
}

// The timer's ticks that fall due over a stretch of the host's clock: at least Low, at most
// High (one either side for the moments the stretch begins and ends between two ticks).
struct TickSpan {
  std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::now();
  uint32_t Low() const { return Whole() > 0 ? Whole() - 1 : 0; }
  uint32_t High() const { return Whole() + 1; }
  uint32_t Whole() const {
    const auto Elapsed = std::chrono::steady_clock::now() - Start;
    return static_cast<uint32_t>(std::chrono::duration<double>(Elapsed).count() * 1193182 / 65536);
  }
};

std::vector<uint32_t> CountsSeen;
std::mutex CountsMutex;

void CountingHandler() {
  const std::lock_guard<std::mutex> Lock(CountsMutex);
  CountsSeen.push_back(PeekDword(BiosData(BiosDataArea::TickCount)));
}

// Without a handler on INT 1Ch the tick thread rests: the count still follows the clock
// whenever it is read, across midnight too, and a handler hooked in later gets every tick.
TEST(PcHostTime, TheCountFollowsTheClockWhileNoHandlerHooksTheTick) {
  const HostPc Pc;
  TickSpan Span;
  const uint32_t First = PeekDword(BiosData(BiosDataArea::TickCount));
  WaitDelayUnits(6 * OneTick);
  uint32_t Counted = PeekDword(BiosData(BiosDataArea::TickCount)) - First;
  EXPECT_GE(Counted, Span.Low());
  EXPECT_LE(Counted, Span.High());

  // Two ticks before midnight: the count wraps and the flag is set.
  Span = TickSpan{};
  PokeDword(BiosData(BiosDataArea::TickCount), TicksPerDay - 2);
  WaitDelayUnits(5 * OneTick);
  EXPECT_EQ(PeekByte(BiosData(BiosDataArea::MidnightFlag)), 1);
  Counted = PeekDword(BiosData(BiosDataArea::TickCount)) + 2;
  EXPECT_GE(Counted, Span.Low());
  EXPECT_LE(Counted, Span.High());

  Span = TickSpan{};
  const uint32_t Hooked = PeekDword(BiosData(BiosDataArea::TickCount));
  CountsSeen.clear();
  PokeDword(VectorAddress(UserTick), InterruptEntry(CountingHandler));
  for (int Waited = 0; Waited < 200; ++Waited) {
    WaitDelayUnits(OneTick);
    const std::lock_guard<std::mutex> Lock(CountsMutex);
    if (CountsSeen.size() >= 4) {
      break;
    }
  }
  PokeDword(VectorAddress(UserTick), PackFarPtr(FarPtr{0xF000, 0xFF53}));
  const std::lock_guard<std::mutex> Lock(CountsMutex);
  ASSERT_GE(CountsSeen.size(), 4U);
  for (std::size_t Index = 1; Index < CountsSeen.size(); ++Index) {
    EXPECT_EQ(CountsSeen[Index], CountsSeen[Index - 1] + 1) << "tick " << Index;
  }
  // The first handled tick is the one after those counted while resting.
  EXPECT_GE(CountsSeen.front() - Hooked, 1U);
  EXPECT_LE(CountsSeen.front() - Hooked, 2U);
}

TEST(PcHostTime, AStopRequestFromAnotherThreadWakesASleepingWait) {
  const HostPc Pc;
  std::thread Stopper;
  host::SetWaitObserver(
      [&Stopper](uint32_t) { Stopper = std::thread([] { host::RequestStop(1); }); });
  try {
    WaitDelayUnits(1000000);  // some twenty minutes, unless woken
    ADD_FAILURE() << "the wait went on";
  } catch (const host::Interrupted& Stop) {
    EXPECT_EQ(Stop.Signal, 1);
  }
  Stopper.join();
}

TEST(PcHostTime, WaitsThatTakeNoTimeLeaveTheClockToTheHost) {
  const HostPc Pc;
  host::SetPausesTakeTime(false);
  WaitDelayUnits(1000000);  // some twenty minutes, if it took its time
  // The tick thread still counts the host's ticks.
  Ticks.store(0);
  PokeDword(VectorAddress(UserTick), InterruptEntry(WatchingHandler));
  for (int Waited = 0; Ticks.load() == 0 && Waited < 200; ++Waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(Ticks.load(), 0);
  // A stop request still ends the program at its next wait.
  host::RequestStop(2);
  EXPECT_THROW(WaitDelayUnits(1), host::Interrupted);
}

TEST(PcHostTime, PoweringOnAgainGivesACleanMachine) {
  for (const host::Adapter VideoAdapter : {host::Adapter::Vga, host::Adapter::Monochrome}) {
    const HostPc Pc{VideoAdapter};
    EXPECT_TRUE(host::PcRunning());
    EXPECT_EQ(host::StopRequested(), 0);
    EXPECT_EQ(PeekDword(VectorAddress(UserTick)), 0xF000FF53U);
    PokeDword(VectorAddress(UserTick), InterruptEntry(WatchingHandler));
    host::RequestStop(2);
    host::SetPausesTakeTime(false);
    DisableInterrupts();  // left clear: the next machine starts with it set
  }
  EXPECT_FALSE(host::PcRunning());
  const HostPc Pc;
  Ticks.store(0);
  PokeDword(VectorAddress(UserTick), InterruptEntry(WatchingHandler));
  EXPECT_TRUE(WaitForTicks(1));
}

}  // namespace
