// The cursor-based screen services over the video BIOS: clearing, the current colours,
// the cursor, output at the cursor, and the console bell.
#include "platform/pc.h"
#include "screen/screen.h"
#include "screen/video_page.h"

namespace {

constexpr uint8_t DosInterrupt = 0x21;
constexpr uint8_t Bell = 0x07;
// The rows that ClearScreen blanks: the text area above the last row.
constexpr uint8_t TextAreaRows = 24;
// Bit 5 of the cursor start line hides the cursor.
constexpr uint8_t HiddenCursorBit = 0x20;
constexpr uint8_t CursorLineBits = 0x1F;
constexpr uint16_t ColourCursorShape = 0x0607;
constexpr uint16_t MonoCursorShape = 0x0B0C;

// The colours of all cursor-based output, screen-wide.
struct CurrentColours {
  int16_t Foreground = 7;
  int16_t Background = 0;
};
CurrentColours Colours;

struct CursorPlace {
  uint8_t Row = 0;
  uint8_t Column = 0;
  uint16_t Shape = 0;
};

CursorPlace ReadCursor(uint8_t Page) {
  Registers Regs;
  Regs.AX = 0x0300;
  Regs.BX = MakeWord(Page, 0);
  Intr(VideoInterrupt, Regs);
  return CursorPlace{HighByte(Regs.DX), LowByte(Regs.DX), Regs.CX};
}

void MoveCursor(uint8_t Page, uint8_t Row, uint8_t Column) {
  Registers Regs;
  Regs.AX = 0x0200;
  Regs.BX = MakeWord(Page, 0);
  Regs.DX = MakeWord(Row, Column);
  Intr(VideoInterrupt, Regs);
}

void SetCursorShape(uint16_t Shape) {
  Registers Regs;
  Regs.AX = 0x0100;
  Regs.CX = Shape;
  Intr(VideoInterrupt, Regs);
}

// The cursor shape with the cursor shown or hidden; a shown cursor keeps the lines it had
// before it was hidden, or takes the adapter's usual lines when none are left.
uint16_t ShapeWithCursor(uint16_t Shape, bool Shown, uint8_t Mode) {
  if (!Shown) {
    return MakeWord(static_cast<uint8_t>(HighByte(Shape) | HiddenCursorBit), LowByte(Shape));
  }
  const uint16_t Lines =
      MakeWord(HighByte(Shape) & CursorLineBits, LowByte(Shape) & CursorLineBits);
  if (Lines != 0) {
    return Lines;
  }
  return Mode == MonochromeMode ? MonoCursorShape : ColourCursorShape;
}

// A 1-based place given to Locate, kept inside 0 to Count - 1.
uint8_t ScreenIndex(int16_t Place, uint8_t Count) {
  if (Place < 1 || Count == 0) {
    return 0;
  }
  if (Place > Count) {
    return static_cast<uint8_t>(Count - 1);
  }
  return static_cast<uint8_t>(Place - 1);
}

}  // namespace

void ClearScreen() {
  const VideoState Video = ReadVideoState();
  Registers Regs;
  Regs.AX = 0x0600;
  Regs.BX = MakeWord(MakeAttribute(Colours.Foreground, Colours.Background), 0);
  Regs.CX = 0;
  Regs.DX = MakeWord(TextAreaRows - 1, static_cast<uint8_t>(Video.Columns - 1));
  Intr(VideoInterrupt, Regs);
  MoveCursor(Video.Page, 0, 0);
}

void SetColours(int16_t Foreground, int16_t Background) {
  Colours.Foreground = Foreground;
  Colours.Background = Background;
}

void Locate(int16_t Row, int16_t Column, int16_t CursorShown) {
  const VideoState Video = ReadVideoState();
  const CursorPlace Cursor = ReadCursor(Video.Page);
  if (Row != Omitted || Column != Omitted) {
    const uint8_t NewRow = Row == Omitted ? Cursor.Row : ScreenIndex(Row, Video.Rows);
    const uint8_t NewColumn =
        Column == Omitted ? Cursor.Column : ScreenIndex(Column, Video.Columns);
    MoveCursor(Video.Page, NewRow, NewColumn);
  }
  if (CursorShown == 0 || CursorShown == 1) {
    SetCursorShape(ShapeWithCursor(Cursor.Shape, CursorShown == 1, Video.Mode));
  }
}

void PrintAtCursor(ByteView Line) {
  const VideoState Video = ReadVideoState();
  CursorPlace Cursor = ReadCursor(Video.Page);
  const uint8_t Attribute = MakeAttribute(Colours.Foreground, Colours.Background);
  // Like the BIOS teletype the cursor goes on to the next row at the right edge, but the
  // screen never scrolls: output stops at the last cell of the bottom row.
  for (uint32_t Position = 0; Position < Line.Length; ++Position) {
    if (Cursor.Row >= Video.Rows || Cursor.Column >= Video.Columns) {
      break;
    }
    MoveCursor(Video.Page, Cursor.Row, Cursor.Column);
    Registers Write;
    Write.AX = MakeWord(0x09, ByteAt(Line, Position));
    Write.BX = MakeWord(Video.Page, Attribute);
    Write.CX = 1;
    Intr(VideoInterrupt, Write);
    if (Cursor.Column + 1 < Video.Columns) {
      ++Cursor.Column;
    } else if (Cursor.Row + 1 < Video.Rows) {
      Cursor.Column = 0;
      ++Cursor.Row;
    } else {
      break;
    }
  }
  MoveCursor(Video.Page, Cursor.Row, Cursor.Column);
}

uint8_t AttributeAt(int16_t Row, int16_t Column) {
  const VideoPage Page = ReadVideoPage();
  if (Page.Cells == 0) {
    return 0;
  }
  const uint32_t Index = ScreenIndex(Row, Page.Video.Rows) * Page.Video.Columns +
                         ScreenIndex(Column, Page.Video.Columns);
  return PeekByte(OffsetBy(CellAddress(Page, Index), 1));
}

void Beep() {
  Registers Regs;
  Regs.AX = 0x0600;
  Regs.DX = Bell;
  Intr(DosInterrupt, Regs);
}
