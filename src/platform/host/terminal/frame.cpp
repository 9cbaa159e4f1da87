// Turning the emulated screen into the bytes of one frame for the terminal.
#include "platform/host/terminal/frame.h"

#include <algorithm>

#include "platform/host/terminal/cp437.h"

namespace host {

namespace {

// A clear leaves the screen blank in light grey on black, as a PC's screen starts.
constexpr std::uint8_t BlankAttribute = 0x07;

// The VT100 line-drawing symbol that draws a byte, or 0 when the set has none for it.
// Double lines fold onto single ones.
char LineSymbol(std::uint8_t Byte) {
  switch (Byte) {
    case 0xB3:
    case 0xBA:
      return 'x';
    case 0xC4:
    case 0xCD:
      return 'q';
    case 0xDA:
    case 0xC9:
    case 0xD5:
    case 0xD6:
      return 'l';
    case 0xBF:
    case 0xBB:
    case 0xB7:
    case 0xB8:
      return 'k';
    case 0xC0:
    case 0xC8:
    case 0xD3:
    case 0xD4:
      return 'm';
    case 0xD9:
    case 0xBC:
    case 0xBD:
    case 0xBE:
      return 'j';
    case 0xC3:
    case 0xC6:
    case 0xC7:
    case 0xCC:
      return 't';
    case 0xB4:
    case 0xB5:
    case 0xB6:
    case 0xB9:
      return 'u';
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2:
      return 'w';
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0:
      return 'v';
    case 0xC5:
    case 0xCE:
    case 0xD7:
    case 0xD8:
      return 'n';
    case 0xB0:
    case 0xB1:
    case 0xB2:
      return 'a';
    case 0xDB:
      return '0';
    case 0x04:
      return '`';
    case 0x07:
    case 0xF9:
    case 0xFA:
      return '~';
    case 0xF8:
      return 'f';
    case 0xF1:
      return 'g';
    case 0xF2:
      return 'z';
    case 0xF3:
      return 'y';
    case 0xE3:
      return '{';
    case 0x9C:
      return '}';
    case 0x18:
      return '-';
    case 0x19:
      return '.';
    case 0x1A:
      return '+';
    case 0x1B:
      return ',';
    default:
      return 0;
  }
}

bool SameLook(const CellLook& Left, const CellLook& Right) {
  return Left.Foreground == Right.Foreground && Left.Background == Right.Background &&
         Left.Bold == Right.Bold && Left.Blink == Right.Blink && Left.Reverse == Right.Reverse;
}

void AppendUtf8(std::string& Out, char32_t Glyph) {
  if (Glyph < 0x80) {
    Out += static_cast<char>(Glyph);
  } else if (Glyph < 0x800) {
    Out += static_cast<char>(0xC0 | (Glyph >> 6));
    Out += static_cast<char>(0x80 | (Glyph & 0x3F));
  } else {
    Out += static_cast<char>(0xE0 | (Glyph >> 12));
    Out += static_cast<char>(0x80 | ((Glyph >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Glyph & 0x3F));
  }
}

// The terminal's line-drawing character for a byte, or 0 when it is drawn as ASCII.
char LineGlyph(const TerminalForm& Form, std::uint8_t Byte) {
  const char Symbol = LineSymbol(Byte);
  return Symbol == 0 ? 0 : Form.Capabilities.LineGlyphs[static_cast<unsigned char>(Symbol)];
}

// The glyph of a byte, the line-drawing set switched on or off first where needed.
void AppendGlyph(const TerminalForm& Form, TerminalView& View, std::uint8_t Byte,
                 std::string& Out) {
  if (Form.Unicode) {
    AppendUtf8(Out, Cp437ToUnicode[Byte]);
    return;
  }
  const char Line = LineGlyph(Form, Byte);
  if ((Line != 0) != View.LinesOn) {
    Out += Line != 0 ? Form.Capabilities.EnterLines : Form.Capabilities.LeaveLines;
    View.LinesOn = Line != 0;
  }
  Out += Line != 0 ? Line : Cp437ToAscii[Byte];
}

// Sets the pen to an attribute's look: only what differs, after a reset when an attribute
// that is on must go off (terminals have no sequence for that alone).
void SetPen(const TerminalForm& Form, TerminalView& View, std::uint8_t Attribute,
            std::string& Out) {
  const CellLook& Look = Form.Looks[Attribute];
  if (View.PenKnown && SameLook(Look, View.Pen)) {
    return;
  }
  const TerminalCapabilities& Terminal = Form.Capabilities;
  CellLook From = View.Pen;
  if (!View.PenKnown || (From.Bold && !Look.Bold) || (From.Blink && !Look.Blink) ||
      (From.Reverse && !Look.Reverse)) {
    Out += Terminal.Plain;
    From = CellLook{};
    View.LinesOn = false;  // a reset ends the line-drawing set too
  }
  if (Look.Bold && !From.Bold) {
    Out += Terminal.Bold;
  }
  if (Look.Blink && !From.Blink) {
    Out += Terminal.Blink;
  }
  if (Look.Reverse && !From.Reverse) {
    Out += Terminal.Reverse;
  }
  if (Look.Foreground >= 0 && Look.Foreground != From.Foreground) {
    Out += Form.Foregrounds[static_cast<std::size_t>(Look.Foreground)];
  }
  if (Look.Background >= 0 && Look.Background != From.Background) {
    Out += Form.Backgrounds[static_cast<std::size_t>(Look.Background)];
  }
  View.Pen = Look;
  View.PenKnown = true;
}

const std::string& MoveFor(TerminalForm& Form, int Row, int Column) {
  const auto Cell =
      static_cast<std::size_t>(Row) * ScreenColumns + static_cast<std::size_t>(Column);
  std::string& Move = Form.Moves[Cell];
  if (Move.empty()) {
    Move = WithParameters(Form.Capabilities.CursorAddress, Row, Column);
  }
  return Move;
}

// A parametrised move kept in Slot once made; null when the terminal lacks the capability.
const std::string* Kept(std::string& Slot, const std::string& Capability, int Parameter) {
  if (Capability.empty()) {
    return nullptr;
  }
  if (Slot.empty()) {
    Slot = WithParameters(Capability, Parameter);
  }
  return &Slot;
}

// The shorter of two moves, either of which may be missing.
const std::string* Shorter(const std::string* First, const std::string* Second) {
  if (First == nullptr) {
    return Second;
  }
  return Second != nullptr && Second->size() < First->size() ? Second : First;
}

// The shortest move of the cursor along its row, from one column to another: to the column,
// or by the distance; null when the terminal has none.
const std::string* AlongRow(TerminalForm& Form, int From, int To) {
  const TerminalCapabilities& Terminal = Form.Capabilities;
  const auto Index = [](int Value) { return static_cast<std::size_t>(Value); };
  const std::string* Best = Kept(Form.ColumnMoves[Index(To)], Terminal.ColumnAddress, To);
  if (To > From) {
    Best = Shorter(Best, Kept(Form.RightMoves[Index(To - From)], Terminal.CursorRight, To - From));
    if (To - From == 1 && !Terminal.CursorRightOne.empty()) {
      Best = Shorter(Best, &Terminal.CursorRightOne);
    }
  } else {
    Best = Shorter(Best, Kept(Form.LeftMoves[Index(From - To)], Terminal.CursorLeft, From - To));
    if (From - To == 1 && !Terminal.CursorLeftOne.empty()) {
      Best = Shorter(Best, &Terminal.CursorLeftOne);
    }
  }
  return Best;
}

// Writes again the unchanged cells from the cursor up to Column of its row, when that is
// shorter than Limit bytes and needs neither a new pen nor a switch of the line-drawing set.
bool WriteThrough(const TerminalForm& Form, const ScreenImage& Want, TerminalView& View, int Column,
                  std::size_t Limit, std::string& Out) {
  std::string Between;
  TerminalView Rewritten = View;
  for (int At = View.CursorColumn; At < Column; ++At) {
    const std::uint8_t Char = Want.CharAt(View.CursorRow, At);
    const bool Lines = !Form.Unicode && LineGlyph(Form, Char) != 0;
    if (!SameLook(Form.Looks[Want.AttrAt(View.CursorRow, At)], View.Pen) || Lines != View.LinesOn) {
      return false;
    }
    AppendGlyph(Form, Rewritten, Char, Between);
    if (Between.size() >= Limit) {
      return false;
    }
  }
  Out += Between;
  View.CursorColumn = Column;
  return true;
}

// Puts the cursor on a cell by the shortest way the terminal offers: its address; on the
// same row a move along it or the unchanged cells between written again; on another row a
// move to the row and one along it. Only the address leaves a place past the last column.
void MoveTo(TerminalForm& Form, const ScreenImage& Want, TerminalView& View, int Row, int Column,
            std::string& Out) {
  if (View.CursorRow == Row && View.CursorColumn == Column) {
    return;
  }
  const std::string* Best = &MoveFor(Form, Row, Column);
  std::string Composed;
  if (View.CursorRow >= 0 && View.CursorColumn >= 0) {
    if (View.CursorRow == Row) {
      Best = Shorter(Best, AlongRow(Form, View.CursorColumn, Column));
      if (View.CursorColumn < Column && WriteThrough(Form, Want, View, Column, Best->size(), Out)) {
        return;
      }
    } else if (const std::string* ToRow = Kept(Form.RowMoves[static_cast<std::size_t>(Row)],
                                               Form.Capabilities.RowAddress, Row)) {
      const std::string* Along =
          View.CursorColumn == Column ? nullptr : AlongRow(Form, View.CursorColumn, Column);
      if (View.CursorColumn == Column || Along != nullptr) {
        Composed = *ToRow;
        if (Along != nullptr) {
          Composed += *Along;
        }
        Best = Shorter(Best, &Composed);
      }
    }
  }
  Out += *Best;
  View.CursorRow = Row;
  View.CursorColumn = Column;
}

}  // namespace

void MakeTerminalForm(const TerminalCapabilities& Capabilities, ColourDepth Depth, bool Unicode,
                      TerminalForm& Form) {
  Form.Depth = Depth;
  Form.Unicode = Unicode;
  Form.Capabilities = Capabilities;
  if (Capabilities.EnterLines.empty()) {
    Form.Capabilities.LineGlyphs.fill(0);
  }
  for (std::string& Move : Form.Moves) {
    Move.clear();
  }
  for (auto* Kept : {&Form.ColumnMoves, &Form.RightMoves, &Form.LeftMoves}) {
    for (std::string& Move : *Kept) {
      Move.clear();
    }
  }
  for (std::string& Move : Form.RowMoves) {
    Move.clear();
  }
  for (std::size_t Attribute = 0; Attribute < Form.Looks.size(); ++Attribute) {
    Form.Looks[Attribute] = LookOfAttribute(static_cast<std::uint8_t>(Attribute), Depth);
  }
  for (int Colour = 0; Colour < 16; ++Colour) {
    const int Number = CursesColour(Colour, Depth);
    if (Number < 0) {
      continue;
    }
    const auto Index = static_cast<std::size_t>(Number);
    Form.Foregrounds[Index] = WithParameters(Capabilities.Foreground, Number);
    Form.Backgrounds[Index] = WithParameters(Capabilities.Background, Number);
  }
}

void AppendFrame(TerminalForm& Form, const ScreenImage& Want, TerminalView& View,
                 std::string& Out) {
  const int Rows = std::min(ScreenRows, View.Rows);
  const int Columns = std::min(ScreenColumns, View.Columns);
  const bool Shown = Want.CursorShown && Want.CursorRow < Rows && Want.CursorColumn < Columns;
  // Hidden before the cells change, shown once they are drawn: no cursor runs over them.
  if (!Shown && View.CursorShown != 0) {
    Out += Form.Capabilities.HideCursor;
    View.CursorShown = 0;
  }
  if (!View.CellsKnown) {
    SetPen(Form, View, BlankAttribute, Out);
    Out += Form.Capabilities.ClearScreen;
    View.CursorRow = 0;
    View.CursorColumn = 0;
    // Where the clear leaves blanks in the pen's colours, blank cells need nothing more.
    if (!Form.Capabilities.ClearScreen.empty() &&
        (Form.Depth == ColourDepth::None || Form.Capabilities.BackColourErase)) {
      for (std::size_t At = 0; At < View.Cells.Cells.size(); At += 2) {
        View.Cells.Cells[At] = ' ';
        View.Cells.Cells[At + 1] = BlankAttribute;
      }
      View.CellsKnown = true;
    }
  }
  for (int Row = 0; Row < Rows; ++Row) {
    for (int Column = 0; Column < Columns; ++Column) {
      const std::uint8_t Char = Want.CharAt(Row, Column);
      const std::uint8_t Attribute = Want.AttrAt(Row, Column);
      if (View.CellsKnown && Char == View.Cells.CharAt(Row, Column) &&
          Attribute == View.Cells.AttrAt(Row, Column)) {
        continue;
      }
      if (Form.Capabilities.BottomRightScrolls && Row == View.Rows - 1 &&
          Column == View.Columns - 1) {
        continue;  // that cell cannot be drawn without scrolling the screen
      }
      MoveTo(Form, Want, View, Row, Column, Out);
      SetPen(Form, View, Attribute, Out);
      AppendGlyph(Form, View, Char, Out);
      View.CursorColumn = Column + 1 < View.Columns ? Column + 1 : -1;
    }
  }
  View.Cells = Want;
  View.CellsKnown = true;
  if (Shown) {
    MoveTo(Form, Want, View, Want.CursorRow, Want.CursorColumn, Out);
    if (View.CursorShown != 1) {
      Out += Form.Capabilities.ShowCursor;
      View.CursorShown = 1;
    }
  }
}

void AppendRestore(const TerminalForm& Form, TerminalView& View, std::string& Out) {
  const TerminalCapabilities& Terminal = Form.Capabilities;
  Out += Terminal.Plain;
  Out += Terminal.OriginalColours;
  if (View.Rows > 0) {
    Out += WithParameters(Terminal.CursorAddress, View.Rows - 1, 0);
  }
  Out += Terminal.ShowCursor;
  Out += Terminal.LeaveScreen;
  const int Rows = View.Rows;
  const int Columns = View.Columns;
  View = TerminalView{};
  View.Rows = Rows;
  View.Columns = Columns;
}

}  // namespace host
