// The fixed screen of the display demo, shared by the demo and the tests that look at it.
#pragma once

#include <cstdint>

#include "platform/pc.h"

/// Rows 2-5 hold all 256 bytes, 64 to a row from column 9; the title is on row 1.
constexpr int DemoGlyphRow = 2;
constexpr int DemoGlyphColumn = 9;
constexpr int DemoNoticeRow = 22;
constexpr const char* DemoTitle = "KALMEX display demo";
constexpr const char* DemoStopNotice = "STOP ASKED";
/// The demo's exit status after a run without a display.
constexpr int DemoNoDisplayStatus = 3;
/// The cursor the demo leaves shown, 1-based.
constexpr int DemoCursorRow = 20;
constexpr int DemoCursorColumn = 11;

/// The attribute of the byte Byte in the glyph rows: every background, blink on some.
constexpr std::uint8_t DemoAttribute(int Byte) {
  return static_cast<std::uint8_t>(((Byte * 37) ^ (Byte >> 2)) & 0xFF);
}

/// The address of a cell, 1-based, on page 0 of the colour screen.
constexpr FarPtr DemoCell(int Row, int Column) {
  return FarPtr{ColourVideoSegment, static_cast<std::uint16_t>(((Row - 1) * 80 + Column - 1) * 2)};
}

/// Paints the demo screen into video memory and places the cursor.
inline void PaintDemoScreen() {
  for (int Row = 1; Row <= 25; ++Row) {
    for (int Column = 1; Column <= 80; ++Column) {
      PokeWord(DemoCell(Row, Column), 0x1720);
    }
  }
  for (int Index = 0; DemoTitle[Index] != '\0'; ++Index) {
    PokeWord(DemoCell(1, 30 + Index), MakeWord(0x2F, static_cast<std::uint8_t>(DemoTitle[Index])));
  }
  for (int Byte = 0; Byte < 256; ++Byte) {
    const FarPtr Cell = DemoCell(DemoGlyphRow + Byte / 64, DemoGlyphColumn + Byte % 64);
    PokeWord(Cell, MakeWord(DemoAttribute(Byte), static_cast<std::uint8_t>(Byte)));
  }
  PokeWord(BiosData(BiosDataArea::CursorPosition),
           MakeWord(static_cast<std::uint8_t>(DemoCursorRow - 1),
                    static_cast<std::uint8_t>(DemoCursorColumn - 1)));
  PokeWord(BiosData(BiosDataArea::CursorShape), 0x0607);
}
