// The window painter: the run's windows cell by cell, normalisation, layouts, border
// characters, two-tone colouring, titles, shadows and the opening animation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

// A window as the run paints it: dark grey on light grey, layout 0, no shadow, Explode -1.
Window RunWindow(float Top, float Left, float Bottom, float Right, int16_t Style) {
  Window Description = Describe(Top, Left, Bottom, Right, Style);
  // Foreground 8 on background 7 would give attribute 0x78, but the frames of styles 8 and 9 are
  // expected in 0x7F and 0x70, so in those tests only the background of this pair shows.
  Description.Foreground = 8;
  Description.Background = 7;
  Description.Shadow = -1;
  Description.Explode = -1;
  return Description;
}

class WindowTest : public ScreenTest {
 protected:
  // Checks the characters and attributes of the cells of a rectangle, row by row; Attributes
  // holds one letter per cell, standing for an attribute in Legend.
  void ExpectRows(int Top, int Left, const std::vector<std::string>& Texts,
                  const std::vector<std::string>& Attributes, const std::string& Legend) {
    // Mismatches are reported with EXPECT and the loop goes on, so one run lists every wrong row
    // and cell of the rectangle.
    for (std::size_t Index = 0; Index < Texts.size(); ++Index) {
      const int Row = Top + static_cast<int>(Index);
      // A box-drawing character takes three bytes in UTF-8 but one in code page 437, so only the
      // size of the converted text equals the number of cells to read.
      const std::string Expected = Cp437(Texts[Index]);
      EXPECT_EQ(Pc.TextAt(Row, Left, static_cast<int>(Expected.size())), Expected) << "row " << Row;
      // Attributes may be shorter than Texts, or empty; rows without an entry are checked for
      // their characters only.
      if (Index < Attributes.size()) {
        for (std::size_t Cell = 0; Cell < Attributes[Index].size(); ++Cell) {
          // Legend alternates a letter and its attribute byte: in W, 0x7F, B, 0x70 the letter B is
          // found at index 2 and its attribute at 3. The search looks at attribute bytes too, so a
          // letter must not equal an attribute that stands before it.
          const std::size_t Key = Legend.find(Attributes[Index][Cell]);
          // For a letter missing from Legend, Key + 1 would wrap round to 0 and take the first
          // letter for an attribute. The assertion leaves this helper only; the calling test goes
          // on.
          ASSERT_NE(Key, std::string::npos);
          const int Column = Left + static_cast<int>(Cell);
          EXPECT_EQ(Pc.AttrAt(Row, Column), static_cast<std::uint8_t>(Legend[Key + 1]))
              << Place(Row, Column);
        }
      }
    }
  }
};

// The fill constructor of std::string repeats a single char, which cannot hold a box-drawing
// character of several UTF-8 bytes, so the piece is appended as a string. A Count of zero or less
// gives an empty string.
std::string Repeat(const std::string& Piece, int Count) {
  std::string Result;
  for (int Index = 0; Index < Count; ++Index) {
    Result += Piece;
  }
  return Result;
}

TEST_F(WindowTest, ProgressFrameIsARaisedDoubleBox) {
  FillPattern();
  const Screen Before = Snapshot(Pc);
  Window Progress = RunWindow(10, 20, 17, 60, 8);
  PaintWindow(Progress);

  // Columns 20 to 60 are 41 cells: two corners and 39 between them.
  std::vector<std::string> Texts = {"╔" + Repeat("═", 39) + "╗"};
  // Raised means lit from the top left: the right border and the bottom row are black (0x70),
  // everything else, the blank interior and the bottom left corner included, is white (0x7F).
  std::vector<std::string> Attributes = {std::string(40, 'W') + "B"};
  for (int Row = 11; Row <= 16; ++Row) {
    Texts.push_back("║" + std::string(39, ' ') + "║");
    Attributes.push_back(std::string(40, 'W') + "B");
  }
  Texts.push_back("╚" + Repeat("═", 39) + "╝");
  Attributes.push_back("W" + std::string(40, 'B'));
  // The legend is split into two literals because a B directly after \x7F would be read as one
  // more hex digit of the escape.
  ExpectRows(10, 20, Texts, Attributes,
             "W\x7F"
             "B\x70");
  // This has to come before the text printed below, which lands outside the window and would count
  // as a stray change.
  ExpectUnchangedOutside(Pc, Before, 10, 20, 17, 60);
  EXPECT_FALSE(Pc.CursorShown());
  // The title colours are left current: white on light grey.
  PrintAtCursor(View("t"));
  // Painting leaves the cursor just behind the bottom right corner at column 60, so the letter
  // appears in column 61.
  EXPECT_EQ(Pc.AttrAt(17, 61), 0x7F);
}

TEST_F(WindowTest, BannerBoxIsSunkenInsideTheProgressFrame) {
  Window Progress = RunWindow(10, 20, 17, 60, 8);
  PaintWindow(Progress);
  // The pattern covers the progress frame again. What the banner can still inherit from it is
  // state outside the cells, such as the current colours.
  FillPattern();
  const Screen Before = Snapshot(Pc);
  Window Banner = RunWindow(11, 21, 13, 59, 9);
  PaintWindow(Banner);
  // The colours of the raised frame change places: of the 39 cells in columns 21 to 59, the first
  // 38 are black and the right border white, and the bottom row is white after its black left
  // corner.
  ExpectRows(
      11, 21,
      {"╔" + Repeat("═", 37) + "╗", "║" + std::string(37, ' ') + "║", "╚" + Repeat("═", 37) + "╝"},
      {std::string(38, 'B') + "W", std::string(38, 'B') + "W", "B" + std::string(38, 'W')},
      "W\x7F"
      "B\x70");
  ExpectUnchangedOutside(Pc, Before, 11, 21, 13, 59);
}

TEST_F(WindowTest, DescriptionIsNormalised) {
  struct Case {
    Window Given;
    int Top, Left, Bottom, Right;
    std::string TopLeft;
    std::uint8_t Attribute;
  };
  Window Outside = Describe(0, 0, 30, 90, 0);
  // Style 12 falls back to 0, which gives the single-line corner, and the colours 40 and 9 fall
  // back to 7 and 0, which gives 0x07.
  Window Colours = Describe(3, 5, 8, 30, 12);
  Colours.Foreground = 40;
  Colours.Background = 9;
  Colours.Layout = 12;
  // Corners go to the nearest cell, halves up: 2.4 to 2, 3.6 to 4, 6.5 to 7 and 20.49 to 20.
  // Foreground 14 on background 1 is 1 * 16 + 14 = 0x1E.
  Window Fractions = Describe(2.4F, 3.6F, 6.5F, 20.49F, 1);
  Fractions.Foreground = 14;
  Fractions.Background = 1;
  // Each corner is limited on its own and the pairs are not swapped: Left 85 becomes 80 and Right
  // -9 becomes 2, so the left edge ends up beyond the right one.
  Window Inverted = Describe(-5, 85, -1, -9, 3);
  Window Blinking = Describe(4, 4, 6, 9, 2);
  // 31 is 16 + 15, and the 16 turns into the blink bit of the attribute: 0x80 + 7 * 16 + 15 =
  // 0xFF.
  Blinking.Foreground = 31;
  Blinking.Background = 7;
  const Case Cases[] = {
      {Outside, 1, 1, 25, 80, "┌", 0x07},  {Colours, 3, 5, 8, 30, "┌", 0x07},
      {Fractions, 2, 4, 7, 20, "╔", 0x1E}, {Inverted, 1, 80, 2, 2, "", 0},
      {Blinking, 4, 4, 6, 9, "╓", 0xFF},
  };
  for (const Case& Each : Cases) {
    FillPattern();
    // PaintWindow writes the normalised values into the window it is given, so it gets a copy of
    // the constant case.
    Window Description = Each.Given;
    PaintWindow(Description);
    EXPECT_EQ(Description.Top, Cells(Each.Top));
    EXPECT_EQ(Description.Left, Cells(Each.Left));
    EXPECT_EQ(Description.Bottom, Cells(Each.Bottom));
    EXPECT_EQ(Description.Right, Cells(Each.Right));
    if (Each.TopLeft.empty()) {
      continue;  // corners turned inside out: nothing is drawn
    }
    const std::string Corner = Cp437(Each.TopLeft);
    EXPECT_EQ(Pc.CharAt(Each.Top, Each.Left), static_cast<std::uint8_t>(Corner[0]));
    EXPECT_EQ(Pc.AttrAt(Each.Top, Each.Left), Each.Attribute);
    EXPECT_EQ(Pc.AttrAt(Each.Bottom, Each.Right), Each.Attribute);
    EXPECT_EQ(Pc.CharAt(Each.Top + 1, Each.Left + 1), ' ');
    // Without a title or a split layout, both borders are made of the same horizontal character.
    EXPECT_EQ(Pc.CharAt(Each.Bottom, Each.Right - 1), Pc.CharAt(Each.Top, Each.Left + 1));
  }
  // The values written back are the normalised ones.
  Window Values = Describe(1, 1, 5, 20, 15);
  // A value out of range is replaced by a default, not moved to the nearest limit: background 8
  // becomes 0, not 7, and shadow 18 becomes -1, not 17.
  Values.Foreground = -1;
  Values.Background = 8;
  Values.Layout = -2;
  Values.Shadow = 18;
  Values.Explode = 4;
  PaintWindow(Values);
  EXPECT_EQ(Values.Foreground, 7);
  EXPECT_EQ(Values.Background, 0);
  EXPECT_EQ(Values.Layout, 0);
  EXPECT_EQ(Values.Style, 0);
  EXPECT_EQ(Values.Shadow, -1);
  EXPECT_EQ(Values.Explode, 0);
}

TEST_F(WindowTest, LayoutsBuildTheirRows) {
  struct Case {
    int16_t Layout;
    int Bottom;  // the window is rows 2 to Bottom, columns 3 to 11 (seven interior cells)
    std::vector<std::string> Texts;
  };
  const std::string Top = "╔═══════╗", TopSplit = "╔═══╤═══╗", Blank = "║       ║",
                    Split = "║   │   ║", Divider = "╟───────╢", Cross = "╟───┼───╢",
                    Down = "╟───┬───╢", Up = "╟───┴───╢", Bottom = "╚═══════╝",
                    BottomSplit = "╚═══╧═══╝";
  // On rows 2 to 9 the upper divider is two rows below the top (row 4), the lower one two above
  // the bottom (row 7), and the middle one on row 6, as 5.5 goes to the lower row. On rows 2 to 5
  // the lower divider falls on row 3, and the blank row after it replaces the upper divider on row
  // 4. On rows 2 to 4 it even replaces the top border.
  const Case Cases[] = {
      {0, 9, {Top, Blank, Blank, Blank, Blank, Blank, Blank, Bottom}},
      {1, 9, {Top, Blank, Divider, Blank, Blank, Divider, Blank, Bottom}},
      {2, 9, {Top, Blank, Divider, Blank, Blank, Blank, Blank, Bottom}},
      {3, 9, {Top, Blank, Blank, Blank, Blank, Divider, Blank, Bottom}},
      {4, 9, {TopSplit, Split, Split, Split, Split, Split, Split, BottomSplit}},
      {5, 9, {Top, Blank, Blank, Blank, Divider, Blank, Blank, Bottom}},
      {6, 9, {TopSplit, Split, Split, Split, Cross, Split, Split, BottomSplit}},
      {7, 9, {Top, Blank, Down, Split, Split, Split, Split, BottomSplit}},
      {8, 9, {TopSplit, Split, Split, Split, Split, Up, Blank, Bottom}},
      {9, 9, {Top, Blank, Down, Split, Split, Up, Blank, Bottom}},
      // Too small for its layout: later rows of the same number win.
      {1, 5, {Top, Divider, Blank, Bottom}},
      {9, 4, {Up, Blank, Bottom}},
      {5, 3, {Top, Bottom}},
  };
  for (const Case& Each : Cases) {
    FillPattern();
    const Screen Before = Snapshot(Pc);
    Window Description = Describe(2, 3, static_cast<float>(Each.Bottom), 11, 4);
    Description.Layout = Each.Layout;
    PaintWindow(Description);
    SCOPED_TRACE("layout " + std::to_string(Each.Layout) + " on " +
                 std::to_string(Each.Texts.size()) + " rows");
    ExpectRows(2, 3, Each.Texts, {}, "");
    ExpectUnchangedOutside(Pc, Before, 2, 3, Each.Bottom, 11);
  }
}

TEST_F(WindowTest, TwoColumnsGiveTheSpareCellToTheLeft) {
  struct Case {
    int Right;
    // Halfway between the borders, rounded up: for Right 42, (1 + 42) / 2 = 21.5 gives column 22.
    int DividerColumn;
  };
  // Left 1: an interior of 39 cells splits 19 + 19, one of 40 cells 20 + 19.
  const Case Cases[] = {{41, 21}, {42, 22}, {5, 3}, {6, 4}};
  for (const Case& Each : Cases) {
    FillPattern();
    Window Description = Describe(1, 1, 4, static_cast<float>(Each.Right), 0);
    Description.Layout = 4;
    PaintWindow(Description);
    const std::string Tees = Cp437("┬│┴");
    EXPECT_EQ(Pc.CharAt(1, Each.DividerColumn), static_cast<std::uint8_t>(Tees[0])) << Each.Right;
    EXPECT_EQ(Pc.CharAt(2, Each.DividerColumn), static_cast<std::uint8_t>(Tees[1])) << Each.Right;
    EXPECT_EQ(Pc.CharAt(4, Each.DividerColumn), static_cast<std::uint8_t>(Tees[2])) << Each.Right;
    // Blank cells on both sides show that the divider is drawn once and in no neighbouring column;
    // for Right 5 these two cells are the whole interior.
    EXPECT_EQ(Pc.CharAt(2, Each.DividerColumn - 1), ' ');
    EXPECT_EQ(Pc.CharAt(2, Each.DividerColumn + 1), ' ');
  }
}

TEST_F(WindowTest, SplitLayoutsWithoutAnInteriorStayWithinTheBorders) {
  // Two columns wide at the right edge of the screen: a divider would push the right border
  // past column 80 and onto the next row.
  for (const int16_t Layout : {4, 6, 7, 8, 9}) {
    FillPattern();
    const Screen Before = Snapshot(Pc);
    Window Description = Describe(2, 79, 9, 80, 0);
    Description.Layout = Layout;
    PaintWindow(Description);
    SCOPED_TRACE("layout " + std::to_string(Layout));
    // With no interior column there is no room for a T-piece, so the top and bottom rows are just
    // their two corners.
    EXPECT_EQ(Pc.TextAt(2, 79, 2), Cp437("┌┐"));
    EXPECT_EQ(Pc.TextAt(9, 79, 2), Cp437("└┘"));
    ExpectUnchangedOutside(Pc, Before, 2, 79, 9, 80);
  }
}

TEST_F(WindowTest, StylesDrawTheirCharacters) {
  // Per style: TL TR BL BR V H LT RT TT BT X, title opening and closing, and the divider
  // characters DV DH DT DB.
  const std::string Sets[10] = {
      "┌┐└┘│─├┤┬┴┼┤├│─┬┴", "╔╗╚╝║═╠╣╦╩╬╡╞║═╦╩", "╓╖╙╜║─╟╢╥╨╫┤├║─╥╨", "╒╕╘╛│═╞╡╤╧╪╡╞│═╤╧",
      "╔╗╚╝║═╟╢╤╧┼╡╞│─┬┴", "┌┐└┘│─╞╡╥╨╬┤├║═╦╩", "┌┐└┘│─├┤┬┴┼┤├│─┬┴", "┌┐└┘│─├┤┬┴┼┤├│─┬┴",
      "╔╗╚╝║═╠╣╦╩╬╡╞║═╦╩", "╔╗╚╝║═╠╣╦╩╬╡╞║═╦╩",
  };
  for (int16_t Style = 0; Style <= 9; ++Style) {
    // After conversion each character is one byte, so the Index of a role picks its character
    // directly; in UTF-8 it would hit the middle of one.
    const std::string Set = Cp437(Sets[Style]);
    SCOPED_TRACE("style " + std::to_string(Style));
    // Four panes in rows 1 to 5, columns 1 to 9, with the title "T"; then a header over two
    // columns and a footer in rows 10 to 16. Each cell shows the character of a role.
    Window Panes = Describe(1, 1, 5, 9, Style);
    // Layout 6 crosses its dividers at row 3, column 5, which gives the T-pieces of all four
    // borders and the crossing in one window.
    Panes.Layout = 6;
    // One letter keeps the closing character in column 4. A longer title would reach column 5,
    // where the upper T-piece is looked for.
    Assign(Panes.Title, View("T"));
    PaintWindow(Panes);
    Window Framed = Describe(10, 1, 16, 9, Style);
    // Layout 9 supplies the roles that the panes lack: the column divider starts at the header
    // line in row 12 and ends at the footer line in row 14.
    Framed.Layout = 9;
    PaintWindow(Framed);
    struct Role {
      int Row, Column, Index;
    };
    const Role Roles[] = {
        {1, 1, 0},  {1, 9, 1},  {5, 1, 2},  {5, 9, 3},   {2, 1, 4},   {5, 2, 5},
        {3, 1, 6},  {3, 9, 7},  {1, 5, 8},  {5, 5, 9},   {3, 5, 10},  {1, 2, 11},
        {1, 4, 12}, {2, 5, 13}, {3, 2, 14}, {12, 5, 15}, {14, 5, 16}, {13, 5, 13},
    };
    for (const Role& Each : Roles) {
      EXPECT_EQ(Pc.CharAt(Each.Row, Each.Column), static_cast<std::uint8_t>(Set[Each.Index]))
          << "role " << Each.Index << " at " << Place(Each.Row, Each.Column);
    }
    EXPECT_EQ(Pc.CharAt(1, 3), 'T');
  }
}

TEST_F(WindowTest, TitlesFitIntoTheTopBorder) {
  struct Case {
    int16_t Style;
    std::string Title;
    std::string TopRow;  // row 5 from column 10 to 30
    std::string Stored;
  };
  const std::string Long(17, 'L');  // Right - Left - 3: dropped
  const std::string Fits(16, 'F');  // Right - Left - 4: shown
  const Case Cases[] = {
      {0, Long, "┌" + Repeat("─", 19) + "┐", ""},
      {0, Fits, "┌┤" + Fits + "├─┐", "┤" + Fits + "├"},
      {1, "Hi", "╔╡Hi╞" + Repeat("═", 15) + "╗", "╡Hi╞"},
      {0, "", "┌" + Repeat("─", 19) + "┐", ""},
  };
  for (const Case& Each : Cases) {
    FillPattern();
    Window Description = Describe(5, 10, 10, 30, Each.Style);
    Assign(Description.Title,
           ByteView{Each.Title.data(), static_cast<uint32_t>(Each.Title.size())});
    PaintWindow(Description);
    const std::string Expected = Cp437(Each.TopRow);
    EXPECT_EQ(Pc.TextAt(5, 10, 21), Expected) << Each.Title;
    // The title is stored back with its opening and closing characters, so the 16 letters that fit
    // come back as 18 bytes; a title that is dropped comes back empty.
    EXPECT_EQ(std::string(Description.Title.Bytes, Description.Title.Length), Cp437(Each.Stored));
  }
}

TEST_F(WindowTest, TitleColoursAreLeftCurrentEvenWithoutATitle) {
  struct Case {
    int16_t Style;
    std::uint8_t Attribute;
  };
  // Styles 6 and 8 leave white and styles 7 and 9 black, both on the window's own background 1;
  // styles 0 and 5 leave the given colours, 1 * 16 + 3 = 0x13.
  const Case Cases[] = {{0, 0x13}, {5, 0x13}, {6, 0x1F}, {7, 0x10}, {8, 0x1F}, {9, 0x10}};
  for (const Case& Each : Cases) {
    Window Description = Describe(3, 3, 6, 20, Each.Style);
    Description.Foreground = 3;
    Description.Background = 1;
    PaintWindow(Description);
    // The cell lies well away from the window, so its attribute can only come from the colours
    // that were current when the letter was printed.
    Locate(20, 1, Omitted);
    PrintAtCursor(View("x"));
    EXPECT_EQ(Pc.AttrAt(20, 1), Each.Attribute) << "style " << Each.Style;
  }
}

}  // namespace
}  // namespace screentest
