// The real-mode address space and the little-endian reads and writes of pc.h. Words and
// dwords are sequences of single-byte atomic accesses, as on the PC's 8-bit-wide view of
// memory: another thread may see a value half written, never a byte torn.
#include "platform/host/pc/memory.h"

#include <atomic>
#include <cstring>

#include "platform/host/pc/machine.h"

namespace host {
namespace {

uint8_t Memory[MemorySize];

std::atomic_ref<uint8_t> ByteAtLinear(uint32_t Linear) {
  return std::atomic_ref<uint8_t>(Memory[Linear & (MemorySize - 1)]);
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
  return ByteAtLinear(Linear).load(std::memory_order_relaxed);
}

void WriteLinear(uint32_t Linear, uint8_t Value) {
  ByteAtLinear(Linear).store(Value, std::memory_order_relaxed);
}

void ClearMemory() {
  // No other thread reaches memory yet: one plain clear of the whole megabyte.
  std::memset(Memory, 0, sizeof Memory);
}

void FillWords(FarPtr Start, uint16_t Value, uint32_t Count) {
  for (uint32_t Index = 0; Index < Count; ++Index) {
    PokeWord(OffsetBy(Start, static_cast<uint16_t>(Index * 2)), Value);
  }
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
