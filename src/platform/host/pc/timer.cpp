// The timer of the emulated PC and the waits of the program. Time is counted in whole
// delay units (one forty-fourth of a tick) or whole fractions of a second, never in floating
// point, so that 44 units make exactly one tick and nothing drifts over a long run.
#include "platform/host/pc/timer.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/host/pc/bios.h"
#include "platform/host/pc/interrupts.h"
#include "platform/pc.h"

namespace host {
namespace {

// The timer's input clock and its divisor: a tick every 65,536 / 1,193,182 s.
constexpr uint64_t TimerClock = 1193182;
constexpr uint64_t TimerDivisor = 65536;
constexpr uint64_t UnitsPerTick = 44;
// One delay unit is 65,536 / (1,193,182 x 44) s = 16,384 / 13,125,002 s.
constexpr uint64_t UnitNumerator = TimerDivisor / 4;
constexpr uint64_t UnitDenominator = TimerClock * UnitsPerTick / 4;
constexpr uint64_t NanosecondsPerSecond = 1000000000;
constexpr uint64_t HundredthsPerDay = 24ULL * 60 * 60 * 100;
constexpr uint8_t TimerUserVector = 0x1C;

std::atomic<TimeSource> Source{TimeSource::Virtual};
std::atomic<int> StopSignal{0};
std::atomic<bool> StopHold{false};
std::atomic<uint64_t> UnitsWaited{0};
std::atomic<uint64_t> VirtualUnits{0};   // virtual time since power-on
std::atomic<bool> PausesTakeTime{true};  // false: waits on host time return at once

std::mutex StateMutex;  // guards the virtual start, the observer and the stop requests

// The sleeps of the tick thread and of the program's pauses: a futex word that whatever must
// cut them short (a stop request, the timer's stop) moves on. One system call a sleep, where
// a condition variable's timed wait takes a second one to give back its mutex.
std::atomic<uint32_t> SleepWake{0};
LocalDateTime VirtualStartTime;
std::function<void(std::uint32_t)> WaitObserver;

std::thread TickThread;
std::atomic<bool> TickThreadStopping{false};
std::chrono::steady_clock::time_point TickStart;

// While INT 1Ch keeps its default entry a tick does nothing but count, so the tick thread
// rests instead of waking 18.2 times a second. The count is then brought up to date from
// the clock whenever its bytes are read or written, and when a handler is hooked in.
std::mutex RestMutex;
std::condition_variable RestWake;
std::atomic<bool> Resting{false};
// Ticks since the tick thread started that the count in memory holds: the tick thread's
// while it ticks, guarded by RestMutex while it rests.
uint64_t TicksCounted = 0;
thread_local bool CatchingUp = false;

// Numerator / Denominator seconds as a steady-clock duration, without overflow.
std::chrono::nanoseconds Seconds(uint64_t Numerator, uint64_t Denominator) {
  const uint64_t Whole = Numerator / Denominator;
  const uint64_t Part = (Numerator % Denominator) * NanosecondsPerSecond / Denominator;
  return std::chrono::nanoseconds(Whole * NanosecondsPerSecond + Part);
}

uint64_t HundredthsOfDay(const LocalDateTime& Time) {
  return ((static_cast<uint64_t>(Time.Hour) * 60 + Time.Minute) * 60 + Time.Second) * 100 +
         Time.Hundredths;
}

// The tick count since midnight that a time of day gives at the timer's rate. The BIOS's
// day is a little shorter than the timer's (1,573,040 ticks against 1,573,042.6), so the
// last fraction of a second before midnight stays on the BIOS's last tick.
uint32_t TicksAt(const LocalDateTime& Time) {
  const uint64_t Ticks =
      HundredthsOfDay(Time) % HundredthsPerDay * TimerClock / (TimerDivisor * 100);
  return Ticks < TicksPerDay ? static_cast<uint32_t>(Ticks) : TicksPerDay - 1;
}

LocalDateTime HostDateTime() {
  const auto Now = std::chrono::system_clock::now();
  const std::time_t Seconds = std::chrono::system_clock::to_time_t(Now);
  std::tm Local{};
  localtime_r(&Seconds, &Local);
  const auto SinceSecond = Now - std::chrono::system_clock::from_time_t(Seconds);
  const auto Millis = std::chrono::duration_cast<std::chrono::milliseconds>(SinceSecond).count();
  LocalDateTime Time;
  Time.Year = Local.tm_year + 1900;
  Time.Month = Local.tm_mon + 1;
  Time.Day = Local.tm_mday;
  Time.Weekday = Local.tm_wday;
  Time.Hour = Local.tm_hour;
  Time.Minute = Local.tm_min;
  Time.Second = Local.tm_sec;
  Time.Hundredths = static_cast<int>(Millis / 10 % 100);
  return Time;
}

// The start date and time of day moved on by Hundredths, across midnights into later dates.
LocalDateTime AddHundredths(const LocalDateTime& Start, uint64_t Hundredths) {
  const uint64_t Total = HundredthsOfDay(Start) + Hundredths;
  const uint64_t Days = Total / HundredthsPerDay;
  const uint64_t OfDay = Total % HundredthsPerDay;
  LocalDateTime Time = Start;
  Time.Hundredths = static_cast<int>(OfDay % 100);
  Time.Second = static_cast<int>(OfDay / 100 % 60);
  Time.Minute = static_cast<int>(OfDay / 6000 % 60);
  Time.Hour = static_cast<int>(OfDay / 360000);
  if (Days > 0) {
    using namespace std::chrono;
    const year_month_day Date{year{Start.Year}, month{static_cast<unsigned>(Start.Month)},
                              day{static_cast<unsigned>(Start.Day)}};
    const year_month_day Later{sys_days{Date} + days{static_cast<int64_t>(Days)}};
    Time.Year = static_cast<int>(Later.year());
    Time.Month = static_cast<int>(static_cast<unsigned>(Later.month()));
    Time.Day = static_cast<int>(static_cast<unsigned>(Later.day()));
    Time.Weekday = static_cast<int>((static_cast<uint64_t>(Start.Weekday) + Days) % 7);
  }
  return Time;
}

// Sleeps until Deadline unless SleepWake has moved on from Seen; may return early.
void SleepUntil(std::chrono::steady_clock::time_point Deadline, uint32_t Seen) {
  const auto Since =
      std::chrono::duration_cast<std::chrono::nanoseconds>(Deadline.time_since_epoch()).count();
  // steady_clock is CLOCK_MONOTONIC, which FUTEX_WAIT_BITSET measures absolute times by.
  timespec At{};
  At.tv_sec = static_cast<time_t>(Since / static_cast<int64_t>(NanosecondsPerSecond));
  At.tv_nsec = static_cast<long>(Since % static_cast<int64_t>(NanosecondsPerSecond));
  syscall(SYS_futex, &SleepWake, FUTEX_WAIT_BITSET_PRIVATE, Seen, &At, nullptr,
          FUTEX_BITSET_MATCH_ANY);
}

void WakeSleepers() {
  SleepWake.fetch_add(1);
  syscall(SYS_futex, &SleepWake, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// The ticks that fell due from the tick thread's start to Now.
uint64_t TicksDueBy(std::chrono::steady_clock::time_point Now) {
  const auto Elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Now - TickStart);
  const auto Nanoseconds = static_cast<uint64_t>(std::max<int64_t>(Elapsed.count(), 0));
  const uint64_t Whole = Nanoseconds / NanosecondsPerSecond;
  const uint64_t Part = Nanoseconds % NanosecondsPerSecond;
  return (Whole * TimerClock + Part * TimerClock / NanosecondsPerSecond) / TimerDivisor;
}

// Counts the ticks that fell due while the tick thread rested, as CountTimerTick would have
// one by one (INT 1Ch did nothing meanwhile). The caller holds RestMutex.
void CountRestedTicks() {
  const uint64_t Due = TicksDueBy(std::chrono::steady_clock::now());
  if (Due <= TicksCounted) {
    return;
  }
  CatchingUp = true;
  const uint64_t Count = PeekDword(BiosData(BiosDataArea::TickCount)) + (Due - TicksCounted);
  if (Count >= TicksPerDay) {
    PokeByte(BiosData(BiosDataArea::MidnightFlag), 1);
  }
  PokeDword(BiosData(BiosDataArea::TickCount), static_cast<uint32_t>(Count % TicksPerDay));
  CatchingUp = false;
  TicksCounted = Due;
}

enum class Rest { None, Taken, Stopped };

// Rests while INT 1Ch has its default entry, until a handler is hooked in (which counts the
// ticks due meanwhile) or the thread is stopped.
Rest RestWhileUnhooked() {
  std::unique_lock<std::mutex> Lock(RestMutex);
  if (PeekDword(VectorAddress(TimerUserVector)) != PackFarPtr(DefaultInterruptEntry)) {
    return Rest::None;
  }
  Resting.store(true);
  RestWake.wait(Lock, [] { return !Resting.load() || TickThreadStopping.load(); });
  Resting.store(false);
  return TickThreadStopping.load() ? Rest::Stopped : Rest::Taken;
}

// Keeps the tick rate against the monotonic clock: tick N falls due N tick lengths after
// the start, however late the ones before it ran.
void RunTickThread() {
  for (;;) {
    const auto Due = TickStart + Seconds((TicksCounted + 1) * TimerDivisor, TimerClock);
    for (;;) {
      const uint32_t Seen = SleepWake.load();
      if (TickThreadStopping.load()) {
        return;
      }
      if (std::chrono::steady_clock::now() >= Due) {
        break;
      }
      SleepUntil(Due, Seen);
    }
    const Rest Rested = RestWhileUnhooked();
    if (Rested == Rest::Stopped) {
      return;
    }
    if (Rested == Rest::Taken) {
      continue;  // the count holds every tick due so far: on to the next
    }
    if (!RunTimerInterruptWhenAllowed(TickThreadStopping)) {
      return;
    }
    ++TicksCounted;
  }
}

void ThrowIfStopRequested() {
  const int Signal = StopSignal.load();
  if (Signal != 0 && !StopHold.load()) {
    throw Interrupted{Signal};
  }
}

// Virtual time: moves the clock on by Units, running each tick as its moment comes.
void AdvanceVirtualTime(uint32_t Units) {
  uint64_t Now = VirtualUnits.load();
  const uint64_t End = Now + Units;
  for (uint64_t Next = (Now / UnitsPerTick + 1) * UnitsPerTick; Next <= End; Next += UnitsPerTick) {
    VirtualUnits.store(Next);
    RaiseTimerInterrupt();
  }
  VirtualUnits.store(End);
}

void WaitHostTime(uint32_t Units) {
  const auto Deadline =
      std::chrono::steady_clock::now() + Seconds(Units * UnitNumerator, UnitDenominator);
  for (;;) {
    const uint32_t Seen = SleepWake.load();
    if (StopSignal.load() != 0 || std::chrono::steady_clock::now() >= Deadline) {
      return;
    }
    SleepUntil(Deadline, Seen);
  }
}

}  // namespace

void CountTimerTick() {
  uint32_t Count = PeekDword(BiosData(BiosDataArea::TickCount)) + 1;
  if (Count >= TicksPerDay) {
    Count = 0;
    PokeByte(BiosData(BiosDataArea::MidnightFlag), 1);
  }
  PokeDword(BiosData(BiosDataArea::TickCount), Count);
  CallInterruptVector(PeekDword(VectorAddress(TimerUserVector)));
}

void BringTickCountUpToDate() {
  if (CatchingUp || !Resting.load()) {
    return;
  }
  const std::lock_guard<std::mutex> Lock(RestMutex);
  if (Resting.load()) {
    CountRestedTicks();
  }
}

void TimerVectorWritten() {
  // Always under the lock: either the resting tick thread is woken here, or it has yet to
  // look at the vector and finds it changed.
  const std::lock_guard<std::mutex> Lock(RestMutex);
  if (Resting.load()) {
    CountRestedTicks();
    Resting.store(false);
    RestWake.notify_all();
  }
}

void StartTimer(const PcOptions& Options) {
  StopTimer();
  UnitsWaited.store(0);
  VirtualUnits.store(0);
  PausesTakeTime.store(true);
  Source.store(Options.Time);
  LocalDateTime Now;
  {
    const std::lock_guard<std::mutex> Lock(StateMutex);
    VirtualStartTime = Options.VirtualStart;
    WaitObserver = nullptr;
    Now = Options.Time == TimeSource::Virtual ? VirtualStartTime : HostDateTime();
  }
  PokeDword(BiosData(BiosDataArea::TickCount), TicksAt(Now));
  PokeByte(BiosData(BiosDataArea::MidnightFlag), 0);
  if (Options.Time == TimeSource::Host) {
    TickThreadStopping.store(false);
    TicksCounted = 0;
    TickStart = std::chrono::steady_clock::now();
    TickThread = std::thread(RunTickThread);
  }
}

void StopTimer() {
  if (TickThread.joinable()) {
    TickThreadStopping.store(true);
    WakeSleepers();
    {
      const std::lock_guard<std::mutex> Lock(RestMutex);
      RestWake.notify_all();
    }
    WakeInterruptWaiters();
    TickThread.join();
  }
  const std::lock_guard<std::mutex> Lock(StateMutex);
  WaitObserver = nullptr;
}

LocalDateTime CurrentDateTime() {
  if (Source.load() == TimeSource::Host) {
    return HostDateTime();
  }
  const uint64_t Hundredths = VirtualUnits.load() * UnitNumerator * 100 / UnitDenominator;
  const std::lock_guard<std::mutex> Lock(StateMutex);
  return AddHundredths(VirtualStartTime, Hundredths);
}

void SetPausesTakeTime(bool TakeTime) {
  PausesTakeTime.store(TakeTime);
}

void DeliverTicks(uint32_t Count) {
  for (uint32_t Index = 0; Index < Count; ++Index) {
    RaiseTimerInterrupt();
  }
}

uint64_t VirtualDelayUnitsWaited() {
  return UnitsWaited.load();
}

void SetWaitObserver(std::function<void(std::uint32_t Units)> Observer) {
  const std::lock_guard<std::mutex> Lock(StateMutex);
  WaitObserver = std::move(Observer);
}

void RequestStop(int Signal) {
  {
    // Under the lock against HoldStops: a posting that begins after this finds the request.
    const std::lock_guard<std::mutex> Lock(StateMutex);
    StopSignal.store(Signal);
  }
  // Stored before the wake, so that a sleeper woken here finds it. Main may end the process
  // as soon as it sees it: the wake touches only a static word.
  WakeSleepers();
}

void ClearStopRequest() {
  StopSignal.store(0);
  StopHold.store(false);
}

int StopRequested() {
  return StopSignal.load();
}

void HoldStops() {
  {
    // Against RequestStop: a stop asked for from here on finds the hold, one asked for
    // before is thrown now, so the signal thread never sees a posting begin after it looked.
    const std::lock_guard<std::mutex> Lock(StateMutex);
    if (StopSignal.load() == 0) {
      StopHold.store(true);
      return;
    }
  }
  ThrowIfStopRequested();
}

void ReleaseStops() {
  StopHold.store(false);
  ThrowIfStopRequested();
}

void DropStopHold() {
  StopHold.store(false);
}

bool StopsHeld() {
  return StopHold.load();
}

int StopDue() {
  return StopHold.load() ? 0 : StopSignal.load();
}

}  // namespace host

void WaitDelayUnits(uint32_t Units) {
  std::function<void(std::uint32_t)> Observer;
  {
    const std::lock_guard<std::mutex> Lock(host::StateMutex);
    Observer = host::WaitObserver;
  }
  if (Observer) {
    Observer(Units);
  }
  host::ThrowIfStopRequested();
  host::UnitsWaited.fetch_add(Units);
  if (host::Source.load() == host::TimeSource::Virtual) {
    host::AdvanceVirtualTime(Units);
  } else if (host::PausesTakeTime.load()) {
    host::WaitHostTime(Units);
    host::ThrowIfStopRequested();
  }
}
