// The window painter: normalising the description, the plain and two-tone frames, the
// opening animation, the shadows and the title.
#include "screen/window.h"

#include "platform/pc.h"
#include "screen/screen.h"
#include "screen/window_rows.h"

namespace {

// The painter works on the 80 x 25 screen; whatever falls outside it is clipped.
constexpr int16_t ScreenRows = 25;
constexpr int16_t ScreenColumns = 80;
constexpr uint16_t RowBytes = ScreenColumns * 2;
constexpr uint8_t MonoCrtPortLow = 0xB4;

constexpr char ShadowBlock = '\xDB';
constexpr int16_t GreyShadow = 16;
constexpr int16_t DimmingShadow = 17;
constexpr uint8_t GreyShadowAttribute = 0x07;
// Black background and no intensity; the blink bit stays.
constexpr uint8_t DimmingMask = 0x87;

constexpr int16_t White = 15;
constexpr int16_t Black = 0;

// The corners in whole rows and columns.
struct Frame {
  int16_t Top = 1;
  int16_t Left = 1;
  int16_t Bottom = 2;
  int16_t Right = 2;
};

// The two colours of a raised or sunken frame.
struct Tones {
  int16_t First = White;
  int16_t Second = Black;
};

// The nearest whole cell to a coordinate brought within Low to High, halves rounded up.
int16_t Whole(Coordinate Value, int16_t Low, int16_t High) {
  int32_t Units = Value.Units;
  if (Units < Low * CoordinateUnits) {
    Units = Low * CoordinateUnits;
  } else if (Units > High * CoordinateUnits) {
    Units = High * CoordinateUnits;
  }
  return static_cast<int16_t>((Units + CoordinateUnits / 2) / CoordinateUnits);
}

int16_t WithinOr(int16_t Value, int16_t Low, int16_t High, int16_t Otherwise) {
  return Value < Low || Value > High ? Otherwise : Value;
}

Frame Normalise(Window& Description) {
  Frame Corners;
  Corners.Top = Whole(Description.Top, 1, 24);
  Corners.Left = Whole(Description.Left, 1, 80);
  Corners.Bottom = Whole(Description.Bottom, 2, 25);
  Corners.Right = Whole(Description.Right, 2, 80);
  Description.Top = Cells(Corners.Top);
  Description.Left = Cells(Corners.Left);
  Description.Bottom = Cells(Corners.Bottom);
  Description.Right = Cells(Corners.Right);
  Description.Foreground = WithinOr(Description.Foreground, 0, 31, 7);
  Description.Background = WithinOr(Description.Background, 0, 7, 0);
  Description.Layout = WithinOr(Description.Layout, 0, 9, 0);
  Description.Style = WithinOr(Description.Style, 0, 9, 0);
  if (Description.Shadow > DimmingShadow) {
    Description.Shadow = -1;
  }
  Description.Explode = WithinOr(Description.Explode, 0, 3, 0);
  if (static_cast<int32_t>(Description.Title.Length) > Corners.Right - Corners.Left - 4) {
    Clear(Description.Title);
  }
  return Corners;
}

bool IsTwoTone(int16_t Style) {
  return Style >= 6;
}

Tones ChooseTones(int16_t Style) {
  if (Style == 7 || Style == 9) {
    return Tones{Black, White};
  }
  return Tones{White, Black};
}

// Prints Line from a 1-based place, cut at the right edge; a place off the screen prints nothing.
void PrintClipped(int16_t Row, int16_t Column, ByteView Line) {
  if (Row < 1 || Row > ScreenRows || Column < 1 || Column > ScreenColumns || Line.Length == 0) {
    return;
  }
  const auto Room = static_cast<uint32_t>(ScreenColumns - Column + 1);
  Locate(Row, Column, Omitted);
  PrintAtCursor(ByteView{Line.Data, Line.Length < Room ? Line.Length : Room});
}

// Prints characters From to To (0-based) of a row text, if there are any.
void PrintPart(ByteView Line, uint32_t From, uint32_t To) {
  if (From <= To && To < Line.Length) {
    PrintAtCursor(ByteView{Line.Data + From, To - From + 1});
  }
}

void PaintRows(const Frame& Corners, const RowKind (&Rows)[MostFrameRows + 1],
               const BorderCharacters& Border, int16_t Style, int16_t Background) {
  const int32_t FrameRows = Corners.Bottom - Corners.Top + 1;
  const auto Width = static_cast<uint32_t>(Corners.Right - Corners.Left - 1);
  const Tones Pair = ChooseTones(Style);
  RowText Row;
  for (int32_t Index = 1; Index <= FrameRows; ++Index) {
    MakeRowText(Rows[Index], Border, Width, Row);
    const auto ScreenRow = static_cast<int16_t>(Corners.Top + Index - 1);
    if (!IsTwoTone(Style)) {
      Locate(ScreenRow, Corners.Left, Omitted);
      PrintAtCursor(View(Row));
      continue;
    }
    // The first colour lights the top and left; the second shades the right and bottom.
    const bool Edge = Index == 1 || Index == FrameRows;
    Locate(ScreenRow, Corners.Left, Edge ? 0 : Omitted);
    const uint32_t Split = Index == FrameRows ? 1 : Row.Length - 1;
    SetColours(Pair.First, Background);
    PrintPart(View(Row), 0, Split - 1);
    SetColours(Pair.Second, Background);
    PrintPart(View(Row), Split, Row.Length - 1);
  }
}

void PaintPlainFrame(const Frame& Edges, const BorderCharacters& Border) {
  const uint32_t Width =
      Edges.Right - Edges.Left > 1 ? static_cast<uint32_t>(Edges.Right - Edges.Left - 1) : 0;
  RowText Row;
  MakeRowText(RowKind::Top, Border, Width, Row);
  PrintClipped(Edges.Top, Edges.Left, View(Row));
  MakeRowText(RowKind::Blank, Border, Width, Row);
  for (auto Between = static_cast<int16_t>(Edges.Top + 1); Between < Edges.Bottom; ++Between) {
    PrintClipped(Between, Edges.Left, View(Row));
  }
  if (Edges.Bottom > Edges.Top) {
    MakeRowText(RowKind::Bottom, Border, Width, Row);
    PrintClipped(Edges.Bottom, Edges.Left, View(Row));
  }
}

// Grows a plain frame out of the window's centre until it has the window's size.
void Animate(const Frame& Corners, int16_t Explode, const BorderCharacters& Border) {
  int16_t Step = 1;
  if (Explode == 1) {
    Step = static_cast<int16_t>((Corners.Right - Corners.Left) / (Corners.Bottom - Corners.Top));
  } else if (Explode == 2) {
    Step = 3;
  }
  // A window narrower than it is tall would give no growth at all.
  if (Step < 1) {
    Step = 1;
  }
  Frame Edges;
  Edges.Left = static_cast<int16_t>(Corners.Left + (Corners.Right - Corners.Left) / 2);
  Edges.Right = Edges.Left;
  Edges.Top = static_cast<int16_t>(Corners.Top + (Corners.Bottom - Corners.Top) / 2);
  Edges.Bottom = Edges.Top;
  while (Edges.Left > Corners.Left + 1 || Edges.Top > Corners.Top + 1) {
    if (Edges.Left > Corners.Left) {
      Edges.Left = static_cast<int16_t>(Edges.Left - Step);
    }
    if (Edges.Right < Corners.Right) {
      Edges.Right = static_cast<int16_t>(Edges.Right + Step);
    }
    // The right edge never passes the window's own, so no frame is left outside it.
    if (Edges.Right > Corners.Right) {
      Edges.Right = Corners.Right;
    }
    if (Edges.Top > Corners.Top) {
      --Edges.Top;
    }
    if (Edges.Bottom < Corners.Bottom) {
      ++Edges.Bottom;
    }
    if (Edges.Left < Corners.Left) {
      Edges.Left = Corners.Left;
      Edges.Right = Corners.Right;
    }
    if (Edges.Top < Corners.Top) {
      Edges.Top = Corners.Top;
      Edges.Bottom = Corners.Bottom;
    }
    PaintPlainFrame(Edges, Border);
  }
}

// Changes the attribute of one shadow cell straight in the video buffer.
void ShadeCell(uint16_t Segment, int16_t Row, int16_t Column, int16_t Shadow) {
  if (Row < 1 || Row > ScreenRows || Column < 1 || Column > ScreenColumns) {
    return;
  }
  const FarPtr Attribute{Segment,
                         static_cast<uint16_t>((Row - 1) * RowBytes + (Column - 1) * 2 + 1)};
  PokeByte(Attribute, Shadow == GreyShadow
                          ? GreyShadowAttribute
                          : static_cast<uint8_t>(PeekByte(Attribute) & DimmingMask));
}

void PaintShadow(const Frame& Corners, int16_t Shadow) {
  if (Shadow < 0) {
    return;
  }
  const auto Below = static_cast<int16_t>(Corners.Bottom + 1);
  const auto Beside = static_cast<int16_t>(Corners.Right + 1);
  if (Shadow < GreyShadow) {
    SetColours(Shadow, 0);
    const char Pair[2] = {ShadowBlock, ShadowBlock};
    for (auto Row = static_cast<int16_t>(Corners.Top + 1); Row <= Below; ++Row) {
      PrintClipped(Row, Beside, ByteView{Pair, 2});
    }
    Text<ScreenColumns> Bar;
    for (int16_t Cell = Corners.Left; Cell < Corners.Right; ++Cell) {
      Append(Bar, ShadowBlock);
    }
    PrintClipped(Below, static_cast<int16_t>(Corners.Left + 2), View(Bar));
    return;
  }
  const uint16_t Segment = LowByte(PeekWord(BiosData(BiosDataArea::CrtPort))) == MonoCrtPortLow
                               ? MonoVideoSegment
                               : ColourVideoSegment;
  for (auto Row = static_cast<int16_t>(Corners.Top + 1); Row <= Below; ++Row) {
    ShadeCell(Segment, Row, Beside, Shadow);
    ShadeCell(Segment, Row, static_cast<int16_t>(Beside + 1), Shadow);
  }
  for (auto Column = static_cast<int16_t>(Corners.Left + 2); Column <= Corners.Right; ++Column) {
    ShadeCell(Segment, Below, Column, Shadow);
  }
}

int16_t TitleColour(const Window& Description) {
  if (Description.Style == 6 || Description.Style == 8) {
    return White;
  }
  if (Description.Style == 7 || Description.Style == 9) {
    return Black;
  }
  return Description.Foreground;
}

void PaintTitle(Window& Description, const Frame& Corners, const BorderCharacters& Border) {
  SetColours(TitleColour(Description), Description.Background);
  if (Description.Title.Length == 0) {
    return;
  }
  Text<sizeof Description.Title.Bytes> Framed;
  Append(Framed, static_cast<char>(Border.TitleOpening));
  Append(Framed, View(Description.Title));
  Append(Framed, static_cast<char>(Border.TitleClosing));
  Assign(Description.Title, View(Framed));
  PrintClipped(Corners.Top, static_cast<int16_t>(Corners.Left + 1), View(Description.Title));
}

}  // namespace

void PaintWindow(Window& Description) {
  const Frame Corners = Normalise(Description);
  const BorderCharacters& Border = ChooseBorder(Description.Style);
  const int32_t FrameRows = Corners.Bottom - Corners.Top + 1;
  // A window turned inside out by its corners has nothing to draw.
  if (FrameRows < 2 || Corners.Right <= Corners.Left) {
    SetColours(TitleColour(Description), Description.Background);
    return;
  }
  RowKind Rows[MostFrameRows + 1];
  BuildLayoutRows(Description.Layout, FrameRows, Rows);

  SetColours(Description.Foreground, Description.Background);
  if (Description.Explode != 0) {
    Animate(Corners, Description.Explode, Border);
  }
  PaintRows(Corners, Rows, Border, Description.Style, Description.Background);
  PaintShadow(Corners, Description.Shadow);
  PaintTitle(Description, Corners, Border);
}
