// The lower bound of bytes for a screen change on xterm-256color.
#include "support/xterm_bytes.h"

namespace test_support {

namespace {

std::size_t Digits(int Value) {
  std::size_t Count = 1;
  while (Value >= 10) {
    Value /= 10;
    ++Count;
  }
  return Count;
}

std::size_t Utf8Bytes(char32_t Glyph) {
  return Glyph < 0x80 ? 1 : Glyph < 0x800 ? 2 : Glyph < 0x10000 ? 3 : 4;
}

// Along a row by Distance cells: ESC [ C (cuf1) or ESC [ n C (cuf) to the right, BS (cub1)
// or ESC [ n D (cub) to the left; or to the column: ESC [ column G (hpa, 1-based).
std::size_t AlongRowBytes(int From, int To) {
  if (From == To) {
    return 0;
  }
  const std::size_t Absolute = 3 + Digits(To + 1);
  const std::size_t Relative = To > From ? (To - From == 1 ? 3 : 3 + Digits(To - From))
                                         : (From - To == 1 ? 1 : 3 + Digits(From - To));
  return Absolute < Relative ? Absolute : Relative;
}

// The cheapest way from where the cursor is to a cell: ESC [ row ; column H (cup, 1-based);
// on its row a move along it or the glyphs of the unchanged cells between written again; on
// another row ESC [ row d (vpa) and a move along the row. A column past the last one (after
// writing there) is no place to move from: only the address gets away from it.
std::size_t MoveBytes(const XtermScreen& Screen, int FromRow, int FromColumn, int Row, int Column) {
  std::size_t Fewest = 4 + Digits(Row + 1) + Digits(Column + 1);
  if (FromColumn < 0 || FromColumn >= Screen.Columns) {
    return Fewest;
  }
  std::size_t Along = AlongRowBytes(FromColumn, Column);
  if (FromRow == Row && FromColumn < Column) {
    std::size_t Between = 0;
    for (int At = FromColumn; At < Column && Between < Along; ++At) {
      Between += Utf8Bytes(Screen.At(Row, At).Glyph);
    }
    Along = Between < Along ? Between : Along;
  }
  if (FromRow != Row) {
    Along = AlongRowBytes(FromColumn, Column) + 3 + Digits(Row + 1);
  }
  return Along < Fewest ? Along : Fewest;
}

// ESC [ 3n m, 9n m or 38;5;n m (39 m for the default); the background's with 4, 10 and 48.
std::size_t ColourBytes(int Colour, bool Foreground) {
  if (Colour < 8) {
    return 5;
  }
  if (Colour < 16) {
    return Foreground ? 5 : 6;
  }
  return 7 + Digits(Colour);
}

// ESC [ 1 m to turn an attribute on, ESC [ 22 m to turn it off (5, 7; 25, 27).
std::size_t FlagBytes(bool From, bool To) {
  return From == To ? 0 : To ? 4 : 5;
}

std::size_t PenBytes(const PaneCell& From, const PaneCell& To) {
  std::size_t Bytes = FlagBytes(From.Bold, To.Bold) + FlagBytes(From.Blink, To.Blink) +
                      FlagBytes(From.Reverse, To.Reverse);
  if (From.Foreground != To.Foreground) {
    Bytes += ColourBytes(To.Foreground, true);
  }
  if (From.Background != To.Background) {
    Bytes += ColourBytes(To.Background, false);
  }
  return Bytes;
}

bool SameCell(const PaneCell& Left, const PaneCell& Right) {
  return Left.Glyph == Right.Glyph && Left.Foreground == Right.Foreground &&
         Left.Background == Right.Background && Left.Bold == Right.Bold &&
         Left.Blink == Right.Blink && Left.Reverse == Right.Reverse;
}

}  // namespace

std::size_t XtermLowerBound(const XtermScreen& Before, const XtermScreen& After, XtermPen& Pen) {
  std::size_t Bytes = 0;
  int CursorRow = Before.CursorRow;
  int CursorColumn = Before.CursorColumn;
  for (int Row = 0; Row < After.Rows; ++Row) {
    for (int Column = 0; Column < After.Columns; ++Column) {
      const PaneCell& Cell = After.At(Row, Column);
      if (SameCell(Before.At(Row, Column), Cell)) {
        continue;
      }
      if (Row != CursorRow || Column != CursorColumn) {
        Bytes += MoveBytes(Before, CursorRow, CursorColumn, Row, Column);
      }
      Bytes += PenBytes(Pen.Look, Cell) + Utf8Bytes(Cell.Glyph);
      Pen.Look = Cell;
      CursorRow = Row;
      CursorColumn = Column + 1;
    }
  }
  // ESC [ ? 25 h shows the cursor, ESC [ ? 25 l hides it.
  if (After.CursorShown) {
    if (After.CursorRow != CursorRow || After.CursorColumn != CursorColumn) {
      Bytes += MoveBytes(After, CursorRow, CursorColumn, After.CursorRow, After.CursorColumn);
    }
    Bytes += Before.CursorShown ? 0 : 6;
  } else {
    Bytes += Before.CursorShown ? 6 : 0;
  }
  return Bytes;
}

}  // namespace test_support
