// The emulated PC's 1 MiB real-mode address space: one byte array, reached only through
// linear addresses that wrap at 1 MiB, every byte read and written atomically. Host-only.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace host {

/// Size of the real-mode address space.
constexpr uint32_t MemorySize = 0x100000;

/// The linear address of a segment:offset, wrapped at 1 MiB as on the 8086.
constexpr uint32_t LinearAddress(FarPtr Address) {
  return ((static_cast<uint32_t>(Address.Segment) << 4) + Address.Offset) & (MemorySize - 1);
}

/// The byte at a linear address (wrapped at 1 MiB), read atomically.
uint8_t ReadLinear(uint32_t Linear);
/// Writes the byte at a linear address (wrapped at 1 MiB) atomically.
void WriteLinear(uint32_t Linear, uint8_t Value);

/// Sets every byte of the address space to 0 (power-on), at memset speed: only while no other
/// thread reads or writes memory, before the timer and display threads start.
void ClearMemory();
/// Writes Count copies of a little-endian word from a segment:offset onwards.
void FillWords(FarPtr Start, uint16_t Value, uint32_t Count);

}  // namespace host
