// The cursor-based services: clearing, colours, the cursor, output at the cursor, the
// attribute read-back, the bell, and the centring of texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "screen/screen.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

// Checks the services that work through the cursor and the current colours against the simulated
// PC's screen. A typical test fills the page with a pattern, takes a snapshot, sets cursor and
// colours, calls one service and then works out for each cell whether it should hold new content
// or the old. The colours set by SetColours outlast a test, so the tests that depend on them set
// their own, and the one about the starting colours runs in a separate process.
class CursorTest : public ScreenTest {};

// Runs in a fresh process, so that no earlier test has set the colours.
TEST(CursorServicesDeathTest, ColoursBeforeTheFirstSetColoursAreSevenOnZero) {
  // The threadsafe style runs the test binary again for the child; a plain fork would copy
  // whatever colours earlier tests had set.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child can report only through its exit status: 0 when both far corners of the cleared rows
  // carry 0x07 and a cell in the middle is blank, otherwise 1.
  EXPECT_EXIT(
      {
        host::SimulatedPc Pc;
        FillPattern();
        ClearScreen();
        std::exit(Pc.AttrAt(1, 1) == 0x07 && Pc.AttrAt(24, 80) == 0x07 && Pc.CharAt(12, 40) == ' '
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(CursorTest, ClearScreenBlanksRowsOneToTwentyFourAndHomesTheCursor) {
  FillPattern();
  const Screen Before = Snapshot(Pc);
  // Away from row 1, column 1, so that the homing checked below is visible.
  Locate(17, 33, 1);
  SetColours(14, 1);
  ClearScreen();
  const Screen After = Snapshot(Pc);
  for (int Row = 1; Row <= Rows; ++Row) {
    for (int Column = 1; Column <= Columns; ++Column) {
      // Colours 14 on 1 give 14 + 1 * 16 = 0x1E. Row 25 is not cleared and keeps its pattern.
      const Cell Expected = Row < 25 ? Cell{' ', 0x1E} : Before[Row][Column];
      ASSERT_EQ(After[Row][Column], Expected) << Place(Row, Column);
    }
  }
  EXPECT_EQ(Pc.CursorRow(), 1);
  EXPECT_EQ(Pc.CursorColumn(), 1);
}

TEST_F(CursorTest, LocateChangesOnlyWhatIsGiven) {
  Locate(5, 10, 1);
  struct Step {
    int16_t Row, Column, Shown;
    int ExpectedRow, ExpectedColumn;
    bool ExpectedShown;
  };
  // The order matters, since an omitted value keeps what the step before left: the second step
  // expects column 20 from the first, and the cursor it hides stays hidden until a step passes 1.
  const Step Steps[] = {
      {Omitted, 20, Omitted, 5, 20, true},
      {7, Omitted, 0, 7, 20, false},
      {Omitted, Omitted, Omitted, 7, 20, false},
      {Omitted, Omitted, 1, 7, 20, true},
      {25, 80, 0, 25, 80, false},
      {1, 1, Omitted, 1, 1, false},
      {12, 40, 1, 12, 40, true},
  };
  for (const Step& Each : Steps) {
    Locate(Each.Row, Each.Column, Each.Shown);
    EXPECT_EQ(Pc.CursorRow(), Each.ExpectedRow);
    EXPECT_EQ(Pc.CursorColumn(), Each.ExpectedColumn);
    EXPECT_EQ(Pc.CursorShown(), Each.ExpectedShown)
        << "Locate(" << Each.Row << ", " << Each.Column << ", " << Each.Shown << ")";
  }
}

TEST_F(CursorTest, PrintAtCursorWritesInTheCurrentColoursAndMovesTheCursor) {
  struct Case {
    int16_t Row, Column;
    std::string Line;
    // The cells written: Line's first characters from (Row, Column) on, then the rest
    // from the start of the next row.
    int OnFirstRow;
    int EndRow, EndColumn;
  };
  // Traced for "abcde" from column 78: three characters fill columns 78 to 80, two go to columns 1
  // and 2 of row 4, and the cursor ends at column 3.
  const Case Cases[] = {
      {3, 10, "plain", 5, 3, 15},
      {3, 78, "abcde", 3, 4, 3},    // on at the right edge, like the teletype
      {25, 79, "abcd", 2, 25, 80},  // the bottom row never scrolls: it stops at the last cell
      {24, 80, "xy", 1, 25, 2},
  };
  for (const Case& Each : Cases) {
    FillPattern();
    const Screen Before = Snapshot(Pc);
    // Foreground 31 is colour 15 plus 16 for blinking, which on background 1 makes 0x9F.
    SetColours(31, 1);
    Locate(Each.Row, Each.Column, Omitted);
    PrintAtCursor(ByteView{Each.Line.data(), static_cast<uint32_t>(Each.Line.size())});
    const Screen After = Snapshot(Pc);
    const int Written = Each.Row == 25 ? Each.OnFirstRow : static_cast<int>(Each.Line.size());
    for (int Row = 1; Row <= Rows; ++Row) {
      for (int Column = 1; Column <= Columns; ++Column) {
        // Index into Line of the character expected in this cell, or -1 where the cell must be
        // unchanged. For "xy" at row 24, column 80, the cell at row 25, column 1 gets 1 + 1 - 1 =
        // 1, the y.
        int Position = -1;
        if (Row == Each.Row && Column >= Each.Column && Column - Each.Column < Each.OnFirstRow) {
          Position = Column - Each.Column;
        } else if (Row == Each.Row + 1 && Column <= Written - Each.OnFirstRow) {
          Position = Each.OnFirstRow + Column - 1;
        }
        const Cell Expected = Position >= 0
                                  ? Cell{static_cast<std::uint8_t>(Each.Line[Position]), 0x9F}
                                  : Before[Row][Column];
        ASSERT_EQ(After[Row][Column], Expected) << Each.Line << " at " << Place(Row, Column);
      }
    }
    EXPECT_EQ(Pc.CursorRow(), Each.EndRow) << Each.Line;
    EXPECT_EQ(Pc.CursorColumn(), Each.EndColumn) << Each.Line;
  }
}

TEST_F(CursorTest, AttributeAtReadsTheCell) {
  FillPattern();
  PrintAt(20, 1, View("x"), 0x9E);
  // Zero is an attribute like others and must be stored; only a negative one leaves the colours
  // alone.
  PrintAt(1, 80, View("y"), 0x00);
  EXPECT_EQ(AttributeAt(20, 1), 0x9E);
  EXPECT_EQ(AttributeAt(1, 80), 0x00);
  EXPECT_EQ(AttributeAt(13, 7), Pc.AttrAt(13, 7));
}

TEST_F(CursorTest, BeepRingsTheBellOnce) {
  const std::uint32_t Before = Pc.Bells();
  Beep();
  EXPECT_EQ(Pc.Bells(), Before + 1);
  Beep();
  Beep();
  EXPECT_EQ(Pc.Bells(), Before + 3);
}

TEST(CentreText, CentresWithTheSpareBlankOnTheRightOrCuts) {
  struct Case {
    const char* Line;
    uint32_t Width;
    const char* Expected;
  };
  // The left side gets half of the spare blanks, rounded down: "ab" in 5 has three to spare, one
  // before and two after.
  const Case Cases[] = {
      {"abc", 8, "  abc   "}, {"abcdef", 4, "abcd"}, {"", 3, "   "},
      {"abcd", 4, "abcd"},    {"ab", 5, " ab  "},    {"x", 0, ""},
  };
  for (const Case& Each : Cases) {
    Text<80> Centred;
    // Text already in the buffer must be replaced, not extended.
    Append(Centred, "left over");
    CentreText(View(Each.Line), Each.Width, Centred);
    EXPECT_EQ(std::string(Centred.Bytes, Centred.Length), Each.Expected)
        << '"' << Each.Line << "\" in " << Each.Width;
  }
}

}  // namespace
}  // namespace screentest
