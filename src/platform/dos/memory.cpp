// Real-mode memory outside the program's segment, the I/O ports and the interrupt flag.
// The compiled code reaches only its own segment through DS, so every access elsewhere
// goes through FS, which the compiler never uses, loaded with the wanted segment.
#include "platform/pc.h"

namespace {

// The last byte of a word or dword must not run past the end of the segment: a real-mode
// access across offset FFFFh faults on a 386, where an 8086 wrapped to offset 0.
constexpr bool FitsInSegment(FarPtr Address, uint16_t Bytes) {
  return Address.Offset <= 0x10000U - Bytes;
}

}  // namespace

uint8_t PeekByte(FarPtr Address) {
  uint8_t Value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(Value)
               : "r"(Address.Segment), "r"(static_cast<uint32_t>(Address.Offset))
               : "memory");
  return Value;
}

uint16_t PeekWord(FarPtr Address) {
  if (!FitsInSegment(Address, 2)) {
    return MakeWord(PeekByte(OffsetBy(Address, 1)), PeekByte(Address));
  }
  uint16_t Value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(Value)
               : "r"(Address.Segment), "r"(static_cast<uint32_t>(Address.Offset))
               : "memory");
  return Value;
}

uint32_t PeekDword(FarPtr Address) {
  if (!FitsInSegment(Address, 4)) {
    return PeekWord(Address) | (static_cast<uint32_t>(PeekWord(OffsetBy(Address, 2))) << 16);
  }
  uint32_t Value;
  asm volatile("movw %w1, %%fs\n\tmovl %%fs:(%2), %0"
               : "=r"(Value)
               : "r"(Address.Segment), "r"(static_cast<uint32_t>(Address.Offset))
               : "memory");
  return Value;
}

void PokeByte(FarPtr Address, uint8_t Value) {
  asm volatile("movw %w0, %%fs\n\tmovb %b1, %%fs:(%2)"
               :
               : "r"(Address.Segment), "q"(Value), "r"(static_cast<uint32_t>(Address.Offset))
               : "memory");
}

void PokeWord(FarPtr Address, uint16_t Value) {
  if (!FitsInSegment(Address, 2)) {
    PokeByte(Address, LowByte(Value));
    PokeByte(OffsetBy(Address, 1), HighByte(Value));
    return;
  }
  asm volatile("movw %w0, %%fs\n\tmovw %w1, %%fs:(%2)"
               :
               : "r"(Address.Segment), "r"(Value), "r"(static_cast<uint32_t>(Address.Offset))
               : "memory");
}

void PokeDword(FarPtr Address, uint32_t Value) {
  if (!FitsInSegment(Address, 4)) {
    PokeWord(Address, static_cast<uint16_t>(Value));
    PokeWord(OffsetBy(Address, 2), static_cast<uint16_t>(Value >> 16));
    return;
  }
  asm volatile("movw %w0, %%fs\n\tmovl %1, %%fs:(%2)"
               :
               : "r"(Address.Segment), "r"(Value), "r"(static_cast<uint32_t>(Address.Offset))
               : "memory");
}

uint8_t PortIn(uint16_t Port) {
  uint8_t Value;
  asm volatile("inb %w1, %0" : "=a"(Value) : "Nd"(Port));
  return Value;
}

void DisableInterrupts() {
  asm volatile("cli" : : : "memory");
}

void EnableInterrupts() {
  asm volatile("sti" : : : "memory");
}
