// The emulated PC's BIOS: the power-on state of the BIOS data area, the video buffer and the
// vector table for each adapter, and the video services of INT 10h. Host-only.
#pragma once

#include <cstdint>

#include "platform/host/pc/machine.h"
#include "platform/pc.h"

namespace host {

/// Fields of the BIOS data area beyond those of pc.h that the emulated BIOS keeps.
namespace BiosField {
constexpr uint16_t Equipment = 0x0010;        // word: bits 4-5 the initial video mode
constexpr uint16_t ModeControl = 0x0065;      // byte: last value of the CRT mode control port
constexpr uint16_t Palette = 0x0066;          // byte: last value of the colour select port
constexpr uint16_t CharacterHeight = 0x0085;  // word: scan lines per character (EGA and later)
}  // namespace BiosField

/// Bits 4-5 of the equipment word: 80-column colour, or monochrome.
constexpr uint16_t EquipmentColour80 = 0x0020;
constexpr uint16_t EquipmentMono = 0x0030;

/// The BIOS's default interrupt entry: an IRET in the ROM, which every vector names at power-on.
constexpr FarPtr DefaultInterruptEntry{0xF000, 0xFF53};
/// The byte of an IRET instruction.
constexpr uint8_t IretOpcode = 0xCF;

/// The CRT status port and the video mode that each adapter powers on with.
constexpr uint16_t ColourStatusPort = 0x3DA;
constexpr uint16_t MonoStatusPort = 0x3BA;
constexpr uint16_t ColourCrtPort = 0x3D4;
constexpr uint16_t MonoCrtPort = 0x3B4;
constexpr uint8_t ColourTextMode = 0x03;
constexpr uint8_t MonoTextMode = 0x07;

/// Sets memory as the BIOS leaves it after power-on for the adapter: the BIOS data area,
/// the video buffer (blanks in attribute 07h) and every vector at the default entry.
void PowerOnBios(Adapter VideoAdapter);
/// The adapter the machine powered on with.
Adapter InstalledAdapter();

/// The video segment of the current BIOS video mode: B000h in mode 7, otherwise B800h.
uint16_t VideoSegment();
/// The address of a cell (0-based row and column) of a video page, as the BIOS computes it.
FarPtr CellAddress(uint8_t Page, uint8_t Row, uint8_t Column);

/// The video services of INT 10h; functions it does not know leave the registers alone.
void VideoBiosInterrupt(Registers& Regs);

}  // namespace host
