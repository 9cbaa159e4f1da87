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

// One access of the value's width through FS; the register operand gives the width.
template <typename Value>
Value ReadFar(FarPtr Address) {
  Value Result;
  asm volatile("movw %w1, %%fs\n\tmov %%fs:(%2), %0"
               : "=q"(Result)
               : "r"(Address.Segment), "r"(static_cast<uint32_t>(Address.Offset))
               : "memory");
  return Result;
}

template <typename Value>
void WriteFar(FarPtr Address, Value Stored) {
  asm volatile("movw %w0, %%fs\n\tmov %1, %%fs:(%2)"
               :
               : "r"(Address.Segment), "q"(Stored), "r"(static_cast<uint32_t>(Address.Offset))
               : "memory");
}

}  // namespace

uint8_t PeekByte(FarPtr Address) {
  return ReadFar<uint8_t>(Address);
}

uint16_t PeekWord(FarPtr Address) {
  if (!FitsInSegment(Address, 2)) {
    return MakeWord(PeekByte(OffsetBy(Address, 1)), PeekByte(Address));
  }
  return ReadFar<uint16_t>(Address);
}

uint32_t PeekDword(FarPtr Address) {
  if (!FitsInSegment(Address, 4)) {
    return PeekWord(Address) | (static_cast<uint32_t>(PeekWord(OffsetBy(Address, 2))) << 16);
  }
  return ReadFar<uint32_t>(Address);
}

void PokeByte(FarPtr Address, uint8_t Value) {
  WriteFar(Address, Value);
}

void PokeWord(FarPtr Address, uint16_t Value) {
  if (!FitsInSegment(Address, 2)) {
    PokeByte(Address, LowByte(Value));
    PokeByte(OffsetBy(Address, 1), HighByte(Value));
    return;
  }
  WriteFar(Address, Value);
}

void PokeDword(FarPtr Address, uint32_t Value) {
  if (!FitsInSegment(Address, 4)) {
    PokeWord(Address, static_cast<uint16_t>(Value));
    PokeWord(OffsetBy(Address, 2), static_cast<uint16_t>(Value >> 16));
    return;
  }
  WriteFar(Address, Value);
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
