// Software interrupts and the register services installed behind them, the interrupt flag,
// the interrupt entries of C++ handlers and the vector table calls. The flag is one
// mutex-guarded state shared by the program's thread and the tick thread; a handler runs with
// it clear, so its own clear and set do nothing.
#include "platform/host/pc/interrupts.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/host/pc/bios.h"
#include "platform/host/pc/machine.h"
#include "platform/host/pc/timer.h"

namespace host {
namespace {

std::mutex FlagMutex;
std::condition_variable FlagChanged;
bool FlagClear = false;       // the program cleared the interrupt flag
bool HandlerRunning = false;  // a timer interrupt runs on some thread
uint32_t HeldTicks = 0;       // timer interrupts that fell due while the flag was clear
thread_local int HandlerDepth = 0;

// Entries of C++ handlers in the ROM area, four bytes apart. An entry, once given, keeps
// its handler for the life of the process, so that a stored vector stays valid.
constexpr uint16_t EntrySegment = 0xF000;
constexpr uint16_t FirstEntryOffset = 0xE000;
constexpr uint16_t EntrySpacing = 4;
constexpr uint32_t EntryLimit = 256;
std::mutex EntryMutex;
std::atomic<InterruptHandler> Entries[EntryLimit];
std::atomic<uint32_t> EntryCount{0};

constexpr uint8_t TimerUserVector = 0x1C;

// The register services installed for software interrupts (the emulated DOS's 21h and 2Fh).
std::atomic<InterruptService> Services[256];

// The program's buffer for interrupt data: conventional memory that nothing else of the
// emulated PC uses.
constexpr FarPtr ProgramInterruptBuffer{0x1000, 0x0080};

// Sees every video BIOS call before it is served (tests follow how a screen is drawn).
std::mutex VideoObserverMutex;
std::function<void(const Registers&)> VideoObserver;

void ObserveVideoCall(const Registers& Regs) {
  std::function<void(const Registers&)> Observer;
  {
    const std::lock_guard<std::mutex> Lock(VideoObserverMutex);
    Observer = VideoObserver;
  }
  if (Observer) {
    Observer(Regs);
  }
}

// Runs the timer interrupt on this thread; the caller has set HandlerRunning.
void RunHeldInterrupt(std::unique_lock<std::mutex>& Lock) {
  Lock.unlock();
  struct HandlerScope {
    HandlerScope() { ++HandlerDepth; }
    ~HandlerScope() {
      --HandlerDepth;
      const std::lock_guard<std::mutex> Done(FlagMutex);
      HandlerRunning = false;
      FlagChanged.notify_all();
    }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;
  };
  {
    const HandlerScope Scope;
    CountTimerTick();
  }
  Lock.lock();
}

// Waits until no handler runs, then runs one timer interrupt.
void RunWhenNoHandler(std::unique_lock<std::mutex>& Lock) {
  FlagChanged.wait(Lock, [] { return !HandlerRunning; });
  HandlerRunning = true;
  RunHeldInterrupt(Lock);
}

}  // namespace

void SetVideoBiosObserver(std::function<void(const Registers& Regs)> Observer) {
  const std::lock_guard<std::mutex> Lock(VideoObserverMutex);
  VideoObserver = std::move(Observer);
}

void ResetInterrupts() {
  SetVideoBiosObserver(nullptr);
  const std::lock_guard<std::mutex> Lock(FlagMutex);
  FlagClear = false;
  HeldTicks = 0;
  FlagChanged.notify_all();
}

void RaiseTimerInterrupt() {
  std::unique_lock<std::mutex> Lock(FlagMutex);
  if (FlagClear || HandlerDepth > 0) {
    ++HeldTicks;
    return;
  }
  RunWhenNoHandler(Lock);
}

bool RunTimerInterruptWhenAllowed(const std::atomic<bool>& Abandon) {
  std::unique_lock<std::mutex> Lock(FlagMutex);
  FlagChanged.wait(Lock, [&Abandon] { return Abandon.load() || (!FlagClear && !HandlerRunning); });
  if (Abandon.load()) {
    return false;
  }
  HandlerRunning = true;
  RunHeldInterrupt(Lock);
  return true;
}

void WakeInterruptWaiters() {
  const std::lock_guard<std::mutex> Lock(FlagMutex);
  FlagChanged.notify_all();
}

void InstallInterruptService(uint8_t Number, InterruptService Service) {
  Services[Number].store(Service);
}

void RestoreOriginalVectors() {
  const InterruptsDisabled Section;
  PokeDword(VectorAddress(TimerUserVector), PackFarPtr(DefaultInterruptEntry));
}

}  // namespace host

void DisableInterrupts() {
  if (host::HandlerDepth > 0) {
    return;
  }
  std::unique_lock<std::mutex> Lock(host::FlagMutex);
  // A handler on the tick thread completes first, as it would have on the processor.
  host::FlagChanged.wait(Lock, [] { return !host::HandlerRunning; });
  host::FlagClear = true;
}

void EnableInterrupts() {
  if (host::HandlerDepth > 0) {
    return;
  }
  std::unique_lock<std::mutex> Lock(host::FlagMutex);
  host::FlagClear = false;
  host::FlagChanged.notify_all();
  while (host::HeldTicks > 0 && !host::FlagClear) {
    --host::HeldTicks;
    host::RunWhenNoHandler(Lock);
  }
}

uint32_t InterruptEntry(InterruptHandler Handler) {
  const std::lock_guard<std::mutex> Lock(host::EntryMutex);
  const uint32_t Count = host::EntryCount.load();
  uint32_t Index = 0;
  while (Index < Count && host::Entries[Index].load() != Handler) {
    ++Index;
  }
  if (Index == Count) {
    if (Count == host::EntryLimit) {
      std::fputs("kalmex: no interrupt entry left in the emulated ROM\n", stderr);
      std::abort();
    }
    host::Entries[Index].store(Handler);
    host::EntryCount.store(Count + 1);
  }
  return PackFarPtr(FarPtr{host::EntrySegment, static_cast<uint16_t>(host::FirstEntryOffset +
                                                                     Index * host::EntrySpacing)});
}

void CallInterruptVector(uint32_t Vector) {
  const FarPtr Entry = UnpackFarPtr(Vector);
  if (Entry.Segment != host::EntrySegment || Entry.Offset < host::FirstEntryOffset) {
    return;  // the BIOS's own IRET, or no routine we know: nothing runs
  }
  const uint32_t Distance = Entry.Offset - host::FirstEntryOffset;
  const uint32_t Index = Distance / host::EntrySpacing;
  if (Distance % host::EntrySpacing != 0 || Index >= host::EntryCount.load()) {
    return;
  }
  const InterruptHandler Handler = host::Entries[Index].load();
  if (Handler != nullptr) {
    Handler();
  }
}

FarPtr InterruptBuffer() {
  return host::ProgramInterruptBuffer;
}

void Intr(uint8_t Number, Registers& Regs) {
  switch (Number) {
    case 0x10:  // Video services
      host::ObserveVideoCall(Regs);
      host::VideoBiosInterrupt(Regs);
      break;
    default:  // an installed service, else whatever the vector names, without registers
      if (const host::InterruptService Service = host::Services[Number].load()) {
        Service(Regs);
      } else {
        CallInterruptVector(PeekDword(VectorAddress(Number)));
      }
      break;
  }
}
