// The video services of INT 10h on the emulated text screen: a register switch that names
// each service, over procedures that act on the video buffer and the BIOS data area only.
#include "platform/host/pc/bios.h"

namespace host {
namespace {

constexpr uint8_t PageCount = 8;
constexpr uint8_t DefaultRows = 25;
constexpr uint8_t Space = 0x20;

uint8_t ScreenColumns() {
  return LowByte(PeekWord(BiosData(BiosDataArea::Columns)));
}

// Rows of the screen: kept by an EGA or VGA BIOS, 25 on the adapters before them.
uint8_t ScreenRows() {
  if (InstalledAdapter() != Adapter::Vga) {
    return DefaultRows;
  }
  return static_cast<uint8_t>(PeekByte(BiosData(BiosDataArea::RowsMinusOne)) + 1);
}

uint8_t ActivePage() {
  return PeekByte(BiosData(BiosDataArea::ActivePage));
}

FarPtr CursorField(uint8_t Page) {
  return BiosData(static_cast<uint16_t>(BiosDataArea::CursorPosition + (Page % PageCount) * 2));
}

// A window of the screen, inclusive corners, already clamped to the screen.
struct Window {
  uint8_t Top = 0;
  uint8_t Left = 0;
  uint8_t Bottom = 0;
  uint8_t Right = 0;
};

// The window of a scroll call (CH, CL upper left; DH, DL lower right), cut to the screen.
// False when nothing of it is on the screen.
bool TakeWindow(const Registers& Regs, Window& Area) {
  const uint8_t Rows = ScreenRows();
  const uint8_t Columns = ScreenColumns();
  if (Rows == 0 || Columns == 0) {
    return false;
  }
  Area.Top = HighByte(Regs.CX);
  Area.Left = LowByte(Regs.CX);
  Area.Bottom = HighByte(Regs.DX) < Rows ? HighByte(Regs.DX) : static_cast<uint8_t>(Rows - 1);
  Area.Right = LowByte(Regs.DX) < Columns ? LowByte(Regs.DX) : static_cast<uint8_t>(Columns - 1);
  return Area.Top <= Area.Bottom && Area.Left <= Area.Right;
}

void CopyRow(const Window& Area, uint8_t From, uint8_t To) {
  const uint8_t Page = ActivePage();
  for (int Column = Area.Left; Column <= Area.Right; ++Column) {
    const auto Cell = static_cast<uint8_t>(Column);
    PokeWord(CellAddress(Page, To, Cell), PeekWord(CellAddress(Page, From, Cell)));
  }
}

void BlankRow(const Window& Area, uint8_t Row, uint8_t Attribute) {
  const uint8_t Page = ActivePage();
  for (int Column = Area.Left; Column <= Area.Right; ++Column) {
    PokeWord(CellAddress(Page, Row, static_cast<uint8_t>(Column)), MakeWord(Attribute, Space));
  }
}

// Moves the window's rows up (Up) or down by Lines, blanking the rows that come free with
// Attribute; Lines 0, or as many as the window has, blanks all of it.
void ScrollWindow(const Window& Area, uint8_t Lines, uint8_t Attribute, bool Up) {
  const int Height = Area.Bottom - Area.Top + 1;
  const int Moved = (Lines == 0 || Lines >= Height) ? 0 : Height - Lines;
  for (int Index = 0; Index < Moved; ++Index) {
    if (Up) {
      CopyRow(Area, static_cast<uint8_t>(Area.Top + Lines + Index),
              static_cast<uint8_t>(Area.Top + Index));
    } else {
      CopyRow(Area, static_cast<uint8_t>(Area.Bottom - Lines - Index),
              static_cast<uint8_t>(Area.Bottom - Index));
    }
  }
  for (int Index = Moved; Index < Height; ++Index) {
    BlankRow(Area, static_cast<uint8_t>(Up ? Area.Top + Index : Area.Bottom - Index), Attribute);
  }
}

void ScrollByCall(Registers& Regs, bool Up) {
  Window Area;
  if (TakeWindow(Regs, Area)) {
    ScrollWindow(Area, LowByte(Regs.AX), HighByte(Regs.BX), Up);
  }
}

void SetCursorShape(const Registers& Regs) {
  PokeWord(BiosData(BiosDataArea::CursorShape), Regs.CX);
}

void SetCursorPosition(const Registers& Regs) {
  PokeWord(CursorField(HighByte(Regs.BX)), Regs.DX);
}

void ReadCursor(Registers& Regs) {
  Regs.DX = PeekWord(CursorField(HighByte(Regs.BX)));
  Regs.CX = PeekWord(BiosData(BiosDataArea::CursorShape));
}

FarPtr CursorCell(uint8_t Page) {
  const uint16_t Place = PeekWord(CursorField(Page));
  return CellAddress(Page, HighByte(Place), LowByte(Place));
}

void ReadCell(Registers& Regs) {
  Regs.AX = PeekWord(CursorCell(HighByte(Regs.BX)));
}

// Writes the cell CX times from the cursor onwards, up to the end of the screen.
void WriteCells(const Registers& Regs) {
  const uint8_t Page = HighByte(Regs.BX);
  const uint16_t Place = PeekWord(CursorField(Page));
  const uint32_t Columns = ScreenColumns();
  const uint32_t First = HighByte(Place) * Columns + LowByte(Place);
  const uint32_t Cells = ScreenRows() * Columns;
  const FarPtr Start = CursorCell(Page);
  for (uint32_t Index = 0; Index < Regs.CX && First + Index < Cells; ++Index) {
    PokeWord(OffsetBy(Start, static_cast<uint16_t>(Index * 2)),
             MakeWord(LowByte(Regs.BX), LowByte(Regs.AX)));
  }
}

// Writes a character as a terminal would: bell, backspace, line feed and carriage return
// act; others go into the cell, keeping its attribute. The screen scrolls at the bottom.
void WriteTeletype(const Registers& Regs) {
  const uint8_t Page = HighByte(Regs.BX);
  const uint16_t Place = PeekWord(CursorField(Page));
  int Row = HighByte(Place);
  int Column = LowByte(Place);
  const uint8_t Character = LowByte(Regs.AX);
  switch (Character) {
    case 0x07:
      RingBell();
      return;
    case 0x08:
      Column = Column > 0 ? Column - 1 : 0;
      break;
    case 0x0A:
      ++Row;
      break;
    case 0x0D:
      Column = 0;
      break;
    default:
      PokeByte(CursorCell(Page), Character);
      if (++Column >= ScreenColumns()) {
        Column = 0;
        ++Row;
      }
      break;
  }
  const int Rows = ScreenRows();
  if (Row >= Rows) {
    Row = Rows - 1;
    const auto Attribute = HighByte(PeekWord(CellAddress(Page, static_cast<uint8_t>(Row), 0)));
    const Window Screen{0, 0, static_cast<uint8_t>(Rows - 1),
                        static_cast<uint8_t>(ScreenColumns() - 1)};
    ScrollWindow(Screen, 1, Attribute, true);
  }
  PokeWord(CursorField(Page), MakeWord(static_cast<uint8_t>(Row), static_cast<uint8_t>(Column)));
}

void ReadVideoMode(Registers& Regs) {
  Regs.AX = MakeWord(ScreenColumns(), PeekByte(BiosData(BiosDataArea::VideoMode)));
  SetHighByte(Regs.BX, ActivePage());
}

// An EGA or VGA BIOS reports the rows - 1 and the character height; others have no such service.
void ReadFontInformation(Registers& Regs) {
  if (InstalledAdapter() != Adapter::Vga) {
    return;
  }
  SetLowByte(Regs.DX, PeekByte(BiosData(BiosDataArea::RowsMinusOne)));
  Regs.CX = PeekWord(BiosData(BiosField::CharacterHeight));
}

// A VGA answers: colour mode (BH 0), 256 KB (BL 3), no feature bits (CH 0), switches 9 (CL).
void ReadEgaInformation(Registers& Regs) {
  if (InstalledAdapter() != Adapter::Vga) {
    return;
  }
  Regs.BX = 0x0003;
  Regs.CX = 0x0009;
}

}  // namespace

uint16_t VideoSegment() {
  return PeekByte(BiosData(BiosDataArea::VideoMode)) == MonoTextMode ? MonoVideoSegment
                                                                     : ColourVideoSegment;
}

FarPtr CellAddress(uint8_t Page, uint8_t Row, uint8_t Column) {
  const uint8_t Shown = Page % PageCount;
  const uint16_t Start =
      Shown == ActivePage()
          ? PeekWord(BiosData(BiosDataArea::PageOffset))
          : static_cast<uint16_t>(Shown * PeekWord(BiosData(BiosDataArea::RegenLength)));
  const uint32_t Cell = static_cast<uint32_t>(Row) * ScreenColumns() + Column;
  return FarPtr{VideoSegment(), static_cast<uint16_t>(Start + Cell * 2)};
}

void VideoBiosInterrupt(Registers& Regs) {
  switch (HighByte(Regs.AX)) {
    case 0x01:  // Set cursor shape
      SetCursorShape(Regs);
      break;
    case 0x02:  // Set cursor position
      SetCursorPosition(Regs);
      break;
    case 0x03:  // Read cursor position and shape
      ReadCursor(Regs);
      break;
    case 0x06:  // Scroll up window
      ScrollByCall(Regs, true);
      break;
    case 0x07:  // Scroll down window
      ScrollByCall(Regs, false);
      break;
    case 0x08:  // Read character and attribute at cursor
      ReadCell(Regs);
      break;
    case 0x09:  // Write character and attribute at cursor
      WriteCells(Regs);
      break;
    case 0x0E:  // Teletype output
      WriteTeletype(Regs);
      break;
    case 0x0F:  // Read video mode
      ReadVideoMode(Regs);
      break;
    case 0x11:                         // Character generator
      if (LowByte(Regs.AX) == 0x30) {  // Font information
        ReadFontInformation(Regs);
      }
      break;
    case 0x12:                         // Alternate select
      if (LowByte(Regs.BX) == 0x10) {  // EGA information
        ReadEgaInformation(Regs);
      }
      break;
    default:
      break;
  }
}

}  // namespace host
