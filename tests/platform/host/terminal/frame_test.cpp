// The bytes of a frame on terminals that differ from xterm, written with readable stand-ins
// for their sequences: no background colour erase, automatic margins that scroll at the
// bottom right cell, and the line-drawing set of a terminal without a UTF-8 locale.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/terminal/frame.h"

namespace {

host::TerminalCapabilities StandIns() {
  host::TerminalCapabilities Terminal;
  Terminal.CursorAddress = "<%p1%d,%p2%d>";
  Terminal.ClearScreen = "{clear}";
  Terminal.HideCursor = "{hide}";
  Terminal.ShowCursor = "{show}";
  Terminal.Plain = "{plain}";
  Terminal.Foreground = "{f%p1%d}";
  Terminal.Background = "{b%p1%d}";
  Terminal.EnterLines = "{lines}";
  Terminal.LeaveLines = "{text}";
  Terminal.LineGlyphs['q'] = 'q';
  Terminal.Colours = 8;
  return Terminal;
}

host::ScreenImage Blank() {
  host::ScreenImage Image;
  for (std::size_t At = 0; At < Image.Cells.size(); At += 2) {
    Image.Cells[At] = ' ';
    Image.Cells[At + 1] = 0x07;
  }
  return Image;
}

void Put(host::ScreenImage& Image, int Row, int Column, const std::string& Text) {
  for (const char Char : Text) {
    const int Cell = Row * host::ScreenColumns + Column++;
    Image.Cells.at(static_cast<std::size_t>(Cell) * 2) = static_cast<std::uint8_t>(Char);
  }
}

// The frame that brings a terminal of the size, showing Before (unknown when null), to After.
std::string FrameOf(const host::TerminalCapabilities& Terminal, int Rows, int Columns,
                    const host::ScreenImage* Before, const host::ScreenImage& After) {
  host::TerminalForm Form;
  host::MakeTerminalForm(Terminal, host::ColourDepth::Eight, false, Form);
  host::TerminalView View;
  View.Rows = Rows;
  View.Columns = Columns;
  std::string Out;
  if (Before != nullptr) {
    host::AppendFrame(Form, *Before, View, Out);
    Out.clear();
  }
  host::AppendFrame(Form, After, View, Out);
  return Out;
}

TEST(DisplayFrame, AClearCountsAsBlanksOnlyWhereItFillsInTheBackground) {
  host::TerminalCapabilities Terminal = StandIns();
  host::ScreenImage Screen = Blank();
  Put(Screen, 0, 0, "A");
  // The cursor hidden, the pen set to light grey on black, the clear.
  const std::string Start = "{hide}{plain}{f7}{b0}{clear}";
  Terminal.BackColourErase = true;
  EXPECT_EQ(FrameOf(Terminal, 25, 80, nullptr, Screen), Start + "A");
  // Without it the clear leaves the terminal's own background: every cell is drawn.
  Terminal.BackColourErase = false;
  const std::string Frame = FrameOf(Terminal, 25, 80, nullptr, Screen);
  EXPECT_EQ(Frame.substr(0, Start.size() + 4), Start + "A   ");
  std::size_t Moves = 0;  // to the start of each row after the first: "<1,0>" to "<24,0>"
  for (int Row = 1; Row < 25; ++Row) {
    Moves += std::to_string(Row).size() + 4;
  }
  EXPECT_EQ(Frame.size(), Start.size() + 25 * 80 + Moves);
}

TEST(DisplayFrame, TheBottomRightCellIsLeftAloneWhereWritingItWouldScroll) {
  host::TerminalCapabilities Terminal = StandIns();
  const host::ScreenImage Before = Blank();
  host::ScreenImage After = Blank();
  Put(After, 24, 78, "YZ");
  EXPECT_EQ(FrameOf(Terminal, 25, 80, &Before, After), "<24,78>YZ");
  Terminal.BottomRightScrolls = true;
  EXPECT_EQ(FrameOf(Terminal, 25, 80, &Before, After), "<24,78>Y");
  // On a taller terminal that cell is not its corner.
  EXPECT_EQ(FrameOf(Terminal, 26, 80, &Before, After), "<24,78>YZ");
}

TEST(DisplayFrame, TheLineDrawingSetIsSwitchedOnlyWhereTheGlyphsChangeSets) {
  const host::ScreenImage Before = Blank();
  host::ScreenImage After = Blank();
  Put(After, 3, 10,
      "\xCD\xC4\xCD"
      "AB"
      "\xCD");
  EXPECT_EQ(FrameOf(StandIns(), 25, 80, &Before, After), "<3,10>{lines}qqq{text}AB{lines}q");
}

// Each move of the cursor takes the shortest way the terminal offers, from where the last
// written cell left it: its address, to a column or a row, by columns right or left (one of
// them by a sequence of its own), or the blanks between written again.
TEST(DisplayFrame, EachMoveIsTheShortestTheTerminalOffers) {
  host::TerminalCapabilities Moves = StandIns();
  Moves.BackColourErase = true;
  Moves.ColumnAddress = "c%p1%d;";
  Moves.RowAddress = "v%p1%d;";
  Moves.CursorRight = "r%p1%d;";
  Moves.CursorLeft = "l%p1%d;";
  Moves.CursorLeftOne.assign(1, '\b');
  host::TerminalCapabilities AddressOnly = StandIns();
  AddressOnly.BackColourErase = true;
  struct Case {
    const char* Name;
    const host::TerminalCapabilities& Terminal;
    int Row, Column;  // where "A" was written before; the cursor is on the cell after it
    int ToRow, ToColumn;
    const char* Frame;  // that writes "X" there
  };
  const Case Cases[] = {
      {"the next cell", Moves, 2, 10, 2, 11, "X"},
      {"two blanks on: written through", Moves, 2, 10, 2, 13, "  X"},
      {"four on: by columns", Moves, 2, 10, 2, 15, "r4;X"},
      {"back over A", Moves, 2, 10, 2, 10, "\bX"},
      {"six back", Moves, 2, 70, 2, 65, "l6;X"},
      {"far back: to the column", Moves, 2, 70, 2, 1, "c1;X"},
      {"another row, same column", Moves, 2, 10, 5, 11, "v5;X"},
      {"another row, one back", Moves, 2, 10, 5, 10, "v5;\bX"},
      {"another row, far on: the address", Moves, 2, 10, 20, 70, "<20,70>X"},
      {"after the last column only the address", Moves, 2, 79, 3, 1, "<3,1>X"},
      {"no moves but the address", AddressOnly, 2, 10, 5, 11, "<5,11>X"},
      {"written through where the address is longer", AddressOnly, 2, 10, 2, 15, "    X"},
  };
  for (const Case& Each : Cases) {
    host::ScreenImage Before = Blank();
    Put(Before, Each.Row, Each.Column, "A");
    host::ScreenImage After = Before;
    Put(After, Each.ToRow, Each.ToColumn, "X");
    EXPECT_EQ(FrameOf(Each.Terminal, 25, 80, &Before, After), Each.Frame) << Each.Name;
  }
}

}  // namespace
