// The real-mode address space and the little-endian reads and writes of pc.h. Words and
// dwords are sequences of single-byte atomic accesses, as on the PC's 8-bit-wide view of
// memory: another thread may see a value half written, never a byte torn.
#include "platform/host/pc/memory.h"

#include <atomic>
#include <cstring>

#include "platform/host/pc/machine.h"
#include "platform/host/pc/timer.h"

namespace host {
namespace {

uint8_t Memory[MemorySize];

// What the screen shows: the video buffers of both adapters, and the BIOS data area's video
// mode, page offset, cursor positions and shape, and active page.
constexpr uint32_t VideoBuffersStart = 0xB0000;
constexpr uint32_t VideoBuffersEnd = 0xC0000;
constexpr uint32_t BiosVideoFieldsStart = BiosDataArea::Segment * 16U + BiosDataArea::VideoMode;
constexpr uint32_t BiosVideoFieldsEnd = BiosDataArea::Segment * 16U + BiosDataArea::ActivePage + 1;

// The tick count and midnight flag, and the vector of INT 1Ch: the timer keeps the count
// lazily while no handler hooks the tick.
constexpr uint32_t TickFieldsStart = BiosDataArea::Segment * 16U + BiosDataArea::TickCount;
constexpr uint32_t TickFieldsLength = BiosDataArea::MidnightFlag - BiosDataArea::TickCount + 1;
constexpr uint32_t TimerVectorStart = 0x1C * 4;
constexpr uint32_t TimerVectorLength = 4;

bool IsTickField(uint32_t Linear) {
  return (Linear & (MemorySize - 1)) - TickFieldsStart < TickFieldsLength;
}

std::atomic<bool> ScreenChanged{true};
std::atomic<void (*)()> ScreenChangeListener{nullptr};

std::atomic_ref<uint8_t> ByteAtLinear(uint32_t Linear) {
  return std::atomic_ref<uint8_t>(Memory[Linear & (MemorySize - 1)]);
}

bool ShownOnScreen(uint32_t Linear) {
  const uint32_t At = Linear & (MemorySize - 1);
  return (At >= VideoBuffersStart && At < VideoBuffersEnd) ||
         (At >= BiosVideoFieldsStart && At < BiosVideoFieldsEnd);
}

// The first change after TakeScreenChange calls the listener, on the writing thread.
void NoteScreenChange() {
  if (!ScreenChanged.load(std::memory_order_relaxed) && !ScreenChanged.exchange(true)) {
    if (void (*Listener)() = ScreenChangeListener.load()) {
      Listener();
    }
  }
}

// Bytes of a multi-byte value stay within the segment: the offset wraps at 64 KB.
uint32_t ReadBytes(FarPtr Address, int Count) {
  uint32_t Value = 0;
  for (int Index = 0; Index < Count; ++Index) {
    const uint32_t Linear = LinearAddress(OffsetBy(Address, static_cast<uint16_t>(Index)));
    Value |= static_cast<uint32_t>(ReadLinear(Linear)) << (8 * Index);
  }
  return Value;
}

void WriteBytes(FarPtr Address, uint32_t Value, int Count) {
  for (int Index = 0; Index < Count; ++Index) {
    const uint32_t Linear = LinearAddress(OffsetBy(Address, static_cast<uint16_t>(Index)));
    WriteLinear(Linear, static_cast<uint8_t>(Value >> (8 * Index)));
  }
}

}  // namespace

uint8_t ReadLinear(uint32_t Linear) {
  if (IsTickField(Linear)) {
    BringTickCountUpToDate();
  }
  return ByteAtLinear(Linear).load(std::memory_order_relaxed);
}

void WriteLinear(uint32_t Linear, uint8_t Value) {
  if (IsTickField(Linear)) {
    BringTickCountUpToDate();
  }
  if (!ShownOnScreen(Linear)) {
    ByteAtLinear(Linear).store(Value, std::memory_order_relaxed);
  } else if (ByteAtLinear(Linear).exchange(Value, std::memory_order_relaxed) != Value) {
    NoteScreenChange();
  }
  if ((Linear & (MemorySize - 1)) - TimerVectorStart < TimerVectorLength) {
    TimerVectorWritten();
  }
}

void ClearMemory() {
  // A fresh process's memory is zero already (and left untouched, its pages unmapped until
  // used); after that, no other thread reaches memory yet: one plain clear of the megabyte.
  static bool Used = false;
  if (Used) {
    std::memset(Memory, 0, sizeof Memory);
  }
  Used = true;
}

void FillWords(FarPtr Start, uint16_t Value, uint32_t Count) {
  bool Shown = false;
  for (uint32_t Index = 0; Index < Count * 2; ++Index) {
    const uint32_t Linear = LinearAddress(OffsetBy(Start, static_cast<uint16_t>(Index)));
    ByteAtLinear(Linear).store(static_cast<uint8_t>(Value >> (Index % 2 * 8)),
                               std::memory_order_relaxed);
    Shown = Shown || ShownOnScreen(Linear);
  }
  if (Shown) {
    NoteScreenChange();
  }
}

bool TakeScreenChange() {
  return ScreenChanged.exchange(false);
}

void SetScreenChangeListener(void (*Listener)()) {
  ScreenChangeListener.store(Listener);
}

void CopyMemory(uint32_t Linear, std::uint8_t* Out, uint32_t Count) {
  for (uint32_t Index = 0; Index < Count; ++Index) {
    Out[Index] = ReadLinear(Linear + Index);
  }
}

}  // namespace host

uint8_t PeekByte(FarPtr Address) {
  return host::ReadLinear(host::LinearAddress(Address));
}
uint16_t PeekWord(FarPtr Address) {
  return static_cast<uint16_t>(host::ReadBytes(Address, 2));
}
uint32_t PeekDword(FarPtr Address) {
  return host::ReadBytes(Address, 4);
}

void PokeByte(FarPtr Address, uint8_t Value) {
  host::WriteLinear(host::LinearAddress(Address), Value);
}
void PokeWord(FarPtr Address, uint16_t Value) {
  host::WriteBytes(Address, Value, 2);
}
void PokeDword(FarPtr Address, uint32_t Value) {
  host::WriteBytes(Address, Value, 4);
}
