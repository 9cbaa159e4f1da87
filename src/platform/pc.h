// The PC as the program sees it: real-mode memory at segment:offset, the BIOS data area,
// software interrupts with a register record, I/O ports, the interrupt flag and the
// interrupt vector table. Served by the host emulation on Linux and by the machine on DOS.
#pragma once

#include <stdint.h>

/// A real-mode address. Linear address = Segment * 16 + Offset, wrapping at 1 MiB.
struct FarPtr {
  uint16_t Segment = 0;
  uint16_t Offset = 0;
};

/// A far pointer packed as it lies in the vector table: segment in the high word.
constexpr uint32_t PackFarPtr(FarPtr Address) {
  return (static_cast<uint32_t>(Address.Segment) << 16) | Address.Offset;
}
constexpr FarPtr UnpackFarPtr(uint32_t Packed) {
  return FarPtr{static_cast<uint16_t>(Packed >> 16), static_cast<uint16_t>(Packed & 0xFFFF)};
}
/// The address Bytes further on within the same segment (the offset wraps at 64 KB).
constexpr FarPtr OffsetBy(FarPtr Address, uint16_t Bytes) {
  return FarPtr{Address.Segment, static_cast<uint16_t>(Address.Offset + Bytes)};
}

/// Little-endian reads and writes of real-mode memory.
uint8_t PeekByte(FarPtr Address);
uint16_t PeekWord(FarPtr Address);
uint32_t PeekDword(FarPtr Address);
void PokeByte(FarPtr Address, uint8_t Value);
void PokeWord(FarPtr Address, uint16_t Value);
void PokeDword(FarPtr Address, uint32_t Value);

/// Fields of the BIOS data area at segment 0040h that the program reads.
namespace BiosDataArea {
constexpr uint16_t Segment = 0x0040;
constexpr uint16_t VideoMode = 0x0049;    // byte: current video mode
constexpr uint16_t Columns = 0x004A;      // word: text columns
constexpr uint16_t RegenLength = 0x004C;  // word: bytes of one video page
constexpr uint16_t PageOffset = 0x004E;   // word: offset of the active page in the video segment
constexpr uint16_t CursorPosition =
    0x0050;                               // 8 words: column (low) and row (high), 0-based, per page
constexpr uint16_t CursorShape = 0x0060;  // word: end line (low), start line (high)
constexpr uint16_t ActivePage = 0x0062;   // byte: active display page
constexpr uint16_t CrtPort = 0x0063;      // word: CRT controller port, 3D4h colour, 3B4h mono
constexpr uint16_t TickCount = 0x006C;    // dword: timer ticks since midnight
constexpr uint16_t MidnightFlag = 0x0070;  // byte: set when the tick count wrapped
constexpr uint16_t RowsMinusOne = 0x0084;  // byte: text rows - 1 (EGA and later)
}  // namespace BiosDataArea

/// An address in the BIOS data area.
constexpr FarPtr BiosData(uint16_t Field) {
  return FarPtr{BiosDataArea::Segment, Field};
}

/// Video buffer segments of the colour and monochrome adapters.
constexpr uint16_t ColourVideoSegment = 0xB800;
constexpr uint16_t MonoVideoSegment = 0xB000;

/// Timer ticks in one day, as the BIOS counts them.
constexpr uint32_t TicksPerDay = 1573040;

/// The processor registers exchanged with a software interrupt.
struct Registers {
  uint16_t AX = 0;
  uint16_t BX = 0;
  uint16_t CX = 0;
  uint16_t DX = 0;
  uint16_t SI = 0;
  uint16_t DI = 0;
  uint16_t BP = 0;
  uint16_t DS = 0;
  uint16_t ES = 0;
  uint16_t Flags = 0;
};

constexpr uint16_t CarryFlag = 0x0001;

/// The byte halves of a register word.
constexpr uint8_t LowByte(uint16_t Word) {
  return static_cast<uint8_t>(Word & 0xFF);
}
constexpr uint8_t HighByte(uint16_t Word) {
  return static_cast<uint8_t>(Word >> 8);
}
constexpr uint16_t MakeWord(uint8_t High, uint8_t Low) {
  return static_cast<uint16_t>((static_cast<uint16_t>(High) << 8) | Low);
}
constexpr void SetLowByte(uint16_t& Word, uint8_t Value) {
  Word = MakeWord(HighByte(Word), Value);
}
constexpr void SetHighByte(uint16_t& Word, uint8_t Value) {
  Word = MakeWord(Value, LowByte(Word));
}

/// Issues software interrupt Number (10h, 21h or 2Fh) with the registers, which it updates.
void Intr(uint8_t Number, Registers& Regs);

/// Bytes of the buffer that InterruptBuffer names.
constexpr uint16_t InterruptBufferBytes = 128;
/// Real-mode memory of the program's own for the data that a software interrupt reads or
/// fills through a segment:offset register pair (a path at DS:DX, a record at ES:DI).
FarPtr InterruptBuffer();

/// Reads an I/O port (the CRT status port).
uint8_t PortIn(uint16_t Port);

/// Clears and sets the processor's interrupt flag. An interrupt that falls due while the
/// flag is clear is held until it is set again.
void DisableInterrupts();
void EnableInterrupts();

/// Keeps the interrupt flag clear for its lifetime and sets it again at the end of the scope.
struct InterruptsDisabled {
  InterruptsDisabled() { DisableInterrupts(); }
  ~InterruptsDisabled() { EnableInterrupts(); }
  InterruptsDisabled(const InterruptsDisabled&) = delete;
  InterruptsDisabled& operator=(const InterruptsDisabled&) = delete;
};

/// A handler that the platform runs as an interrupt service routine.
using InterruptHandler = void (*)();

/// The far address of an interrupt entry that runs Handler; it can be stored in a vector.
uint32_t InterruptEntry(InterruptHandler Handler);

/// Calls the routine at a packed far address as an interrupt (flags pushed, far call),
/// as a chaining handler calls the vector it replaced.
void CallInterruptVector(uint32_t Vector);

/// The vector table entry of an interrupt number, at 0000:(Number * 4).
constexpr FarPtr VectorAddress(uint8_t Number) {
  return FarPtr{0, static_cast<uint16_t>(Number * 4U)};
}

/// Waits the given number of delay units, one forty-fourth of a BIOS timer tick each.
/// Interrupts stay enabled while it waits.
void WaitDelayUnits(uint32_t Units);
