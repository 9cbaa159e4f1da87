// Direct writes into the video buffer: texts at a place, the attribute maker, the closing
// dissolve and the clear to the end of the screen.
#include "platform/pc.h"
#include "screen/screen.h"
#include "screen/video_page.h"

namespace {

constexpr uint8_t Blank = ' ';

// Width of the screen rows the dissolve works on, and its passes: the cell positions within
// each group of eight, outer positions first.
constexpr uint32_t DissolveColumns = 80;
constexpr uint32_t GroupCells = 8;
constexpr uint8_t PassPositions[GroupCells] = {0, 7, 1, 6, 2, 5, 3, 4};

// A 1-based place clamped into 0 to Count - 1.
uint32_t ClampedIndex(int16_t Place, uint8_t Count) {
  const int32_t Index = static_cast<int32_t>(Place) - 1;
  if (Index < 0) {
    return 0;
  }
  if (Index >= Count) {
    return Count - 1U;
  }
  return static_cast<uint32_t>(Index);
}

}  // namespace

void PrintAt(int16_t Row, int16_t Column, ByteView Line, int16_t Attribute) {
  const VideoPage Page = ReadVideoPage();
  if (Line.Length == 0 || Page.Cells == 0) {
    return;
  }
  uint32_t Index = ClampedIndex(Row, Page.Video.Rows) * Page.Video.Columns +
                   ClampedIndex(Column, Page.Video.Columns);
  for (uint32_t Position = 0; Position < Line.Length && Index < Page.Cells; ++Position, ++Index) {
    if (Attribute < 0) {
      WriteCharacter(Page, Index, ByteAt(Line, Position));
    } else {
      WriteCell(Page, Index, ByteAt(Line, Position), LowByte(static_cast<uint16_t>(Attribute)));
    }
  }
}

uint8_t MakeAttribute(int16_t Foreground, int16_t Background) {
  auto Attribute = static_cast<uint8_t>((Foreground & 0x0F) | ((Background & 0x0F) << 4));
  if ((Foreground & 0x10) != 0) {
    Attribute |= 0x80;
  }
  return Attribute;
}

void DissolveScreen(uint16_t DelayUnits, uint8_t Attribute) {
  const VideoPage Page = ReadVideoPage();
  if (Page.Video.Columns == 0) {
    return;
  }
  const uint16_t RegenLength = PeekWord(BiosData(BiosDataArea::RegenLength));
  const uint32_t Rows = RegenLength / (2U * Page.Video.Columns);
  const uint32_t Groups = Rows * (DissolveColumns / GroupCells);
  // The area is taken as rows of 80 cells; it never reaches past the page's own buffer.
  const uint32_t PageCells = RegenLength / 2U;
  const uint32_t Cells = Groups * GroupCells < PageCells ? Groups * GroupCells : PageCells;
  for (const uint8_t Position : PassPositions) {
    Delay(DelayUnits);
    // A pass takes little time beside its pause even on a slow machine: but on a CGA, whose
    // writes wait for a retrace, each cell goes straight into the buffer.
    FarPtr Cell = CellAddress(Page, Position);
    for (uint32_t Index = Position; Index < Cells; Index += GroupCells) {
      if (Page.Video.SnowCheck) {
        WriteCell(Page, Index, Blank, Attribute);
      } else {
        PokeWord(Cell, MakeWord(Attribute, Blank));
      }
      Cell.Offset = static_cast<uint16_t>(Cell.Offset + GroupCells * 2);
    }
  }
}

void ClearToScreenEnd(int16_t IncludeBelow, uint8_t Attribute) {
  const VideoState Video = ReadVideoState();
  Registers Cursor;
  Cursor.AX = 0x0300;
  Cursor.BX = MakeWord(Video.Page, 0);
  Intr(VideoInterrupt, Cursor);
  const uint8_t CursorRow = HighByte(Cursor.DX);
  const uint8_t CursorColumn = LowByte(Cursor.DX);

  if (Attribute == 0) {
    Registers Under;
    Under.AX = 0x0800;
    Under.BX = MakeWord(Video.Page, 0);
    Intr(VideoInterrupt, Under);
    Attribute = HighByte(Under.AX);
  }

  const int32_t RestOfRow = static_cast<int32_t>(Video.Columns) - CursorColumn;
  if (RestOfRow >= 1) {
    Registers Write;
    Write.AX = MakeWord(0x09, Blank);
    Write.BX = MakeWord(Video.Page, Attribute);
    Write.CX = static_cast<uint16_t>(RestOfRow);
    Intr(VideoInterrupt, Write);
  }

  // The rows below, when there are any.
  if (IncludeBelow != 0 && CursorRow + 1 < Video.Rows && Video.Columns > 0) {
    Registers Clear;
    Clear.AX = 0x0700;
    Clear.BX = MakeWord(Attribute, 0);
    Clear.CX = MakeWord(static_cast<uint8_t>(CursorRow + 1), 0);
    Clear.DX =
        MakeWord(static_cast<uint8_t>(Video.Rows - 1), static_cast<uint8_t>(Video.Columns - 1));
    Intr(VideoInterrupt, Clear);
  }
}

void Delay(uint16_t Units) {
  if (Units == 0) {
    return;
  }
  WaitDelayUnits(Units);
}
