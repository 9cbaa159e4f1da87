// The window painter's shadows, on every side of the screen and in both adapters' buffers,
// and its opening animation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

// Paints windows with PaintWindow and reads the simulated screen back to check what lands around
// them and what an opening animation leaves behind. The shadow tests first fill the screen with
// known cells, so that a changed character or attribute stands out. One animation test compares
// the final screen with the same window painted without that setting. The other hooks the video
// BIOS calls to see the frames in between, which later frames overwrite. Rows and columns count
// from 1 throughout.
class WindowEffectsTest : public ScreenTest {};

// Shadow values 4 and 15 paint solid blocks in that colour, 16 keeps the character and sets
// attribute 0x07, and 17 keeps the character but darkens it. Darkening drops the background and
// the bright bit and keeps the blink bit: 0x9E & 0x87 = 0x86, 0x7F & 0x87 = 0x07. Negative values
// leave the cells alone.
TEST_F(WindowEffectsTest, ShadowsFallOneRowDownAndTwoColumnsRight) {
  struct Case {
    int16_t Shadow;
    std::uint8_t Before;  // attribute of every cell before
    std::uint8_t Character;
    std::uint8_t After;
  };
  const Case Cases[] = {
      {4, 0x9E, 219, 0x04},  {15, 0x9E, 219, 0x0F}, {16, 0x9E, 'q', 0x07}, {17, 0x9E, 'q', 0x86},
      {17, 0x7F, 'q', 0x07}, {-5, 0x9E, 'q', 0x9E}, {-1, 0x9E, 'q', 0x9E},
  };
  for (const Case& Each : Cases) {
    // Writes video memory directly: a cell takes two bytes, so its offset is twice its index.
    for (int Index = 0; Index < Rows * Columns; ++Index) {
      PokeWord(FarPtr{ColourVideoSegment, static_cast<std::uint16_t>(Index * 2)},
               MakeWord(Each.Before, 'q'));
    }
    Window Description = Describe(5, 10, 9, 30, 0);
    Description.Shadow = Each.Shadow;
    PaintWindow(Description);
    for (int Row = 1; Row <= Rows; ++Row) {
      for (int Column = 1; Column <= Columns; ++Column) {
        if (Row >= 5 && Row <= 9 && Column >= 10 && Column <= 30) {
          continue;
        }
        // Rows 6 to 10 are shadowed in columns 31 and 32, and row 10 from column 12 on. The offset
        // leaves row 5 beside the window and columns 10 and 11 below it bright.
        const bool Shadowed = (Row >= 6 && Row <= 10 && (Column == 31 || Column == 32)) ||
                              (Row == 10 && Column >= 12 && Column <= 32);
        const Cell Expected = Shadowed ? Cell{Each.Character, Each.After} : Cell{'q', Each.Before};
        const Cell Shown{Pc.CharAt(Row, Column), Pc.AttrAt(Row, Column)};
        ASSERT_EQ(Shown, Expected) << "shadow " << Each.Shadow << " at " << Place(Row, Column);
      }
    }
  }
}

// The first window ends at column 79 and row 24, which leaves room for only one of the two shadow
// columns. The second ends on row 25, so its bottom shadow would fall on a row that does not
// exist.
TEST_F(WindowEffectsTest, ShadowsAtTheScreenEdgeAreClipped) {
  for (const int16_t Shadow : {2, 16, 17}) {
    FillPattern();
    const Screen Before = Snapshot(Pc);
    Window Description = Describe(12, 40, 24, 79, 1);
    Description.Shadow = Shadow;
    PaintWindow(Description);
    Window Corner = Describe(20, 3, 25, 30, 1);
    Corner.Shadow = Shadow;
    PaintWindow(Corner);
    SCOPED_TRACE("shadow " + std::to_string(Shadow));
    // Column 80 and row 25 take the shadow; nothing wraps round to column 1 or row 1.
    EXPECT_NE(Pc.AttrAt(13, 80), Before[13][80].Attribute);
    EXPECT_NE(Pc.AttrAt(25, 79), Before[25][79].Attribute);
    // One rectangle spans both windows and their clipped shadows; a wrapped shadow would show left
    // of column 3 or above row 12.
    ExpectUnchangedOutside(Pc, Before, 12, 3, 25, 80);
  }
}

// Builds its own simulated PC because the adapter is chosen at construction. The z at row 8,
// column 31 lies in the first shadow column, so it must stay readable while 0x9E darkens to 0x86.
TEST(WindowShadowTest, MonochromeShadowsUseItsSegment) {
  host::SimulatedPcOptions Options;
  Options.VideoAdapter = host::Adapter::Monochrome;
  host::SimulatedPc Pc(Options);
  FillPattern(MonoVideoSegment);
  PrintAt(8, 31, View("z"), 0x9E);
  Window Description = Describe(5, 10, 9, 30, 0);
  Description.Shadow = 17;
  PaintWindow(Description);
  EXPECT_EQ(Pc.CharAt(8, 31), 'z');
  EXPECT_EQ(Pc.AttrAt(8, 31), 0x86);
}

TEST_F(WindowEffectsTest, OpeningAnimationEndsWithTheWholeWindow) {
  struct Case {
    int Top, Left, Bottom, Right;
    int16_t Style, Explode;
  };
  const Case Cases[] = {
      {10, 20, 17, 60, 8, 2}, {10, 20, 17, 60, 8, 1}, {10, 20, 17, 60, 0, 3},
      {5, 10, 15, 17, 1, 2},  // the right edge would pass the window's own by two columns
      {2, 10, 20, 14, 0, 1},  // narrower than tall: a step of 0 would never grow
      {3, 70, 12, 80, 9, 2},  {1, 1, 25, 80, 6, 1},
  };
  for (const Case& Each : Cases) {
    Window Description =
        Describe(static_cast<float>(Each.Top), static_cast<float>(Each.Left),
                 static_cast<float>(Each.Bottom), static_cast<float>(Each.Right), Each.Style);
    Description.Foreground = 14;
    Description.Background = 1;
    Description.Shadow = 17;
    FillPattern();
    // A copy, because PaintWindow writes normalised values back into the description it is given.
    Window AtOnce = Description;
    PaintWindow(AtOnce);
    const Screen Expected = Snapshot(Pc);
    // Both paints start from the same pattern, so a stray cell left by an intermediate frame shows
    // up as a difference.
    FillPattern();
    Description.Explode = Each.Explode;
    PaintWindow(Description);
    const Screen Animated = Snapshot(Pc);
    for (int Row = 1; Row <= Rows; ++Row) {
      for (int Column = 1; Column <= Columns; ++Column) {
        ASSERT_EQ(Animated[Row][Column], Expected[Row][Column])
            << "explode " << Each.Explode << " on " << Place(Each.Top, Each.Left) << " to "
            << Place(Each.Bottom, Each.Right) << ": " << Place(Row, Column);
      }
    }
  }
}

// Each frame starts with its top-left corner; the video BIOS calls show where they land.
TEST_F(WindowEffectsTest, OpeningAnimationGrowsFromTheCentreByItsStep) {
  struct Corner {
    int Row, Column;
    bool operator==(const Corner&) const = default;
  };
  struct Case {
    int16_t Explode;
    std::vector<Corner> Corners;  // of every frame, then of the finished window
  };
  // One column a side: the last frame stops one column inside, the window itself covers it.
  std::vector<Corner> OneColumn = {{12, 39}, {11, 38}};
  // Adds columns 37 to 21 on row 10: the top row is reached after three frames, while the sides
  // still move out one column at a time.
  for (int Column = 37; Column >= 21; --Column) {
    OneColumn.push_back({10, Column});
  }
  OneColumn.push_back({10, 20});
  // The corners fit a start at row 13, column 40, moving one row a frame and 5, 3 or 1 columns.
  // With 3 columns the corner goes 37, 34 and so on to 22, then stops at 20 instead of 19. The
  // repeated last corner is the finished window.
  const Case Cases[] = {
      {1, {{12, 35}, {11, 30}, {10, 25}, {10, 20}, {10, 20}}},
      {2, {{12, 37}, {11, 34}, {10, 31}, {10, 28}, {10, 25}, {10, 22}, {10, 20}, {10, 20}}},
      {3, OneColumn},
  };
  constexpr std::uint8_t TopLeft = 218;
  for (const Case& Each : Cases) {
    std::vector<Corner> Seen;
    Corner Cursor{0, 0};
    // Function 02h sets the cursor from zero-based DH and DL, hence the + 1; function 09h writes
    // AL at the cursor without moving it, so the last position set is where the corner lands.
    Pc.OnVideoBios([&](const Registers& Regs) {
      if (HighByte(Regs.AX) == 0x02) {
        Cursor = {HighByte(Regs.DX) + 1, LowByte(Regs.DX) + 1};
      } else if (HighByte(Regs.AX) == 0x09 && LowByte(Regs.AX) == TopLeft) {
        Seen.push_back(Cursor);
      }
    });
    Window Description = Describe(10, 20, 17, 60, 0);
    Description.Explode = Each.Explode;
    PaintWindow(Description);
    // The hook refers to Seen and Cursor, which end with this loop pass, so it is removed before
    // they go.
    Pc.OnVideoBios(nullptr);
    // Stops the test on a different frame count, because the loop below indexes both lists
    // together.
    ASSERT_EQ(Seen.size(), Each.Corners.size()) << "explode " << Each.Explode;
    for (std::size_t Index = 0; Index < Seen.size(); ++Index) {
      EXPECT_EQ(Seen[Index].Row, Each.Corners[Index].Row)
          << "explode " << Each.Explode << " frame " << Index;
      EXPECT_EQ(Seen[Index].Column, Each.Corners[Index].Column)
          << "explode " << Each.Explode << " frame " << Index;
    }
  }
}

}  // namespace
}  // namespace screentest
