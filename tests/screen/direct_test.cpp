// Direct writes into the video buffer: PrintAt, MakeAttribute, the video state, the dissolve,
// the clear to the end of the screen, and the pause.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "screen/screen.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

// Checks output that goes straight into video memory, mostly by filling the page with a pattern,
// making one call and comparing the cells with a snapshot taken before. Tests on the default
// adapter share the fixture's PC; the parameterised ones build a PC for each adapter, because
// segment, status port and retrace waiting depend on it. Waiting for the retrace is measured by
// the phase of the status port before and after a call. Pauses are observed through a hook on the
// PC, which also lets the dissolve be examined between its passes.
class DirectTest : public ScreenTest {};

TEST_F(DirectTest, PrintAtClampsRowAndColumnIntoTheScreen) {
  struct Case {
    int16_t Row, Column;
    int ExpectedRow, ExpectedColumn;
  };
  // Row and column are clamped separately, up to the limits of 16 bits: -32768 becomes row 1 while
  // 32767 becomes column 80.
  const Case Cases[] = {
      {0, 5, 1, 5},     {-3, -7, 1, 1},         {30, 5, 25, 5},         {5, 99, 5, 80},
      {25, 80, 25, 80}, {-32768, 32767, 1, 80}, {32767, -32768, 25, 1},
  };
  for (const Case& Each : Cases) {
    FillPattern();
    const Screen Before = Snapshot(Pc);
    PrintAt(Each.Row, Each.Column, View("#"), 0x4F);
    const Screen After = Snapshot(Pc);
    for (int Row = 1; Row <= Rows; ++Row) {
      for (int Column = 1; Column <= Columns; ++Column) {
        const bool Target = Row == Each.ExpectedRow && Column == Each.ExpectedColumn;
        const Cell Expected = Target ? Cell{'#', 0x4F} : Before[Row][Column];
        ASSERT_EQ(After[Row][Column], Expected)
            << "PrintAt(" << Each.Row << ", " << Each.Column << ") at " << Place(Row, Column);
      }
    }
  }
}

TEST_F(DirectTest, PrintAtRunsOnIntoTheNextRowAndStopsAtTheLastCell) {
  FillPattern();
  const Screen Before = Snapshot(Pc);
  // A mark just past the page, where a run past the last cell would land.
  const FarPtr PastPage{ColourVideoSegment, Rows * Columns * 2};
  // The page takes 25 * 80 * 2 = 4000 bytes, so this word at offset 4000 directly follows row 25,
  // column 80.
  PokeWord(PastPage, 0x5A5A);

  // Columns 75 to 80 take six characters, and the other four start row 13.
  PrintAt(12, 75, View("abcdefghij"), 0x1E);
  // Only three cells remain here; the last two characters must be dropped, or the first of them
  // would overwrite the mark.
  PrintAt(25, 78, View("xyz!?"), 0x2F);

  EXPECT_EQ(Pc.TextAt(12, 75, 6), "abcdef");
  EXPECT_EQ(Pc.TextAt(13, 1, 4), "ghij");
  EXPECT_EQ(Pc.TextAt(25, 78, 3), "xyz");
  EXPECT_EQ(PeekWord(PastPage), 0x5A5A);
  const Screen After = Snapshot(Pc);
  for (int Row = 1; Row <= Rows; ++Row) {
    for (int Column = 1; Column <= Columns; ++Column) {
      const bool First = (Row == 12 && Column >= 75) || (Row == 13 && Column <= 4);
      const bool Second = Row == 25 && Column >= 78;
      if (First || Second) {
        EXPECT_EQ(After[Row][Column].Attribute, First ? 0x1E : 0x2F) << Place(Row, Column);
      } else {
        EXPECT_EQ(After[Row][Column], Before[Row][Column]) << Place(Row, Column);
      }
    }
  }
}

TEST_F(DirectTest, PrintAtWithNegativeAttributeKeepsColoursAndEmptyTextWritesNothing) {
  FillPattern();
  const Screen Before = Snapshot(Pc);
  PrintAt(3, 10, View("colours stay"), -1);
  PrintAt(4, 10, View(""), 0x4F);
  // A default view is a second form of empty text, here together with the attribute that keeps
  // colours.
  PrintAt(5, 10, ByteView{}, -1);
  const Screen After = Snapshot(Pc);
  EXPECT_EQ(Pc.TextAt(3, 10, 12), "colours stay");
  for (int Row = 1; Row <= Rows; ++Row) {
    for (int Column = 1; Column <= Columns; ++Column) {
      EXPECT_EQ(After[Row][Column].Attribute, Before[Row][Column].Attribute) << Place(Row, Column);
      // The twelve characters of the text cover columns 10 to 21.
      if (Row != 3 || Column < 10 || Column > 21) {
        EXPECT_EQ(After[Row][Column].Character, Before[Row][Column].Character)
            << Place(Row, Column);
      }
    }
  }
  // Only the low byte of an attribute counts.
  PrintAt(6, 1, View("z"), 0x1234);
  EXPECT_EQ(Pc.AttrAt(6, 1), 0x34);
}

TEST(MakeAttribute, PutsForegroundBackgroundAndBlinkIntoTheirBits) {
  struct Case {
    int16_t Foreground, Background;
    uint8_t Expected;
  };
  // Foreground 31 on 1 splits into colour 15, blink 0x80 and background 0x10, together 0x9F.
  // Background 15 gives 0xF0, so its highest bit lands in the blink bit too.
  const Case Cases[] = {
      {15, 0, 0x0F}, {31, 1, 0x9F}, {8, 7, 0x78}, {16, 0, 0x80}, {0, 15, 0xF0}, {4, 1, 0x14},
  };
  for (const Case& Each : Cases) {
    EXPECT_EQ(MakeAttribute(Each.Foreground, Each.Background), Each.Expected)
        << Each.Foreground << " on " << Each.Background;
  }
}

struct AdapterCase {
  host::Adapter VideoAdapter;
  VideoState Expected;
};

class VideoStateTest : public ::testing::TestWithParam<AdapterCase> {};

TEST_P(VideoStateTest, DescribesTheAdapter) {
  host::SimulatedPcOptions Options;
  Options.VideoAdapter = GetParam().VideoAdapter;
  // ReadVideoState is given no PC, so the simulated one must exist before the call.
  host::SimulatedPc Pc(Options);
  const VideoState Video = ReadVideoState();
  const VideoState& Expected = GetParam().Expected;
  EXPECT_EQ(Video.Segment, Expected.Segment);
  EXPECT_EQ(Video.StatusPort, Expected.StatusPort);
  EXPECT_EQ(Video.Mode, Expected.Mode);
  EXPECT_EQ(Video.Columns, Expected.Columns);
  EXPECT_EQ(Video.Rows, Expected.Rows);
  EXPECT_EQ(Video.Page, Expected.Page);
  EXPECT_EQ(Video.SnowCheck, Expected.SnowCheck);
}

// Only the CGA asks for the snow check; the monochrome adapter differs in segment, status port and
// mode.
INSTANTIATE_TEST_SUITE_P(
    Adapters, VideoStateTest,
    ::testing::Values(AdapterCase{host::Adapter::Vga, {0xB800, 0x3DA, 3, 80, 25, 0, false}},
                      AdapterCase{host::Adapter::Cga, {0xB800, 0x3DA, 3, 80, 25, 0, true}},
                      AdapterCase{host::Adapter::Monochrome,
                                  {0xB000, 0x3BA, 7, 80, 25, 0, false}}));

// Direct writes give the same screen on every adapter; on the monochrome one they land in
// its own segment, and on the CGA every write waits for a retrace.
class AdapterOutputTest : public ::testing::TestWithParam<host::Adapter> {};

TEST_P(AdapterOutputTest, OnlyTheCgaWaitsForTheRetrace) {
  host::SimulatedPcOptions Options;
  Options.VideoAdapter = GetParam();
  host::SimulatedPc Pc(Options);
  const uint16_t Port = ReadVideoState().StatusPort;
  // Taking a phase reads the port itself; StatusReadsBetween subtracts those reads, leaving the
  // ones made by PrintAt.
  const int Before = StatusPortPhase(Port);
  PrintAt(9, 9, View("abc"), 0x1F);
  const int After = StatusPortPhase(Port);
  // Each write waits for display time (bit 0 clear) and then for the retrace (bit 0 set).
  const int Reads = StatusReadsBetween(Before, After);
  if (GetParam() == host::Adapter::Cga) {
    // Two reads for each of the three characters make 6, with at most one more depending on where
    // in the frame the first wait begins.
    EXPECT_GE(Reads, 6);
    EXPECT_LE(Reads, 7);
  } else {
    EXPECT_EQ(Reads, 0);
  }
  EXPECT_EQ(Pc.TextAt(9, 9, 3), "abc");
}

TEST_P(AdapterOutputTest, DirectWritesShowTheSameOnEveryAdapter) {
  host::SimulatedPcOptions Options;
  Options.VideoAdapter = GetParam();
  host::SimulatedPc Pc(Options);
  PrintAt(2, 3, View("snow-safe"), 0x1F);
  // Columns 5 and 6 hold the third and fourth characters, so "ow" becomes "OW" and keeps 0x1F.
  PrintAt(2, 5, View("OW"), -1);
  PrintAt(25, 79, View("end"), 0x4E);
  EXPECT_EQ(Pc.TextAt(2, 3, 9), "snOW-safe");
  EXPECT_EQ(Pc.AttrAt(2, 5), 0x1F);
  EXPECT_EQ(Pc.TextAt(25, 79, 2), "en");
  EXPECT_EQ(Pc.AttrAt(25, 80), 0x4E);
  EXPECT_EQ(AttributeAt(2, 11), 0x1F);
  DissolveScreen(0, 0x2E);
  for (int Row = 1; Row <= Rows; ++Row) {
    EXPECT_EQ(Pc.RowText(Row), std::string(Columns, ' ')) << "row " << Row;
    // The column moves with the row, so its position in a group of eight is Row % 8, and the 25
    // rows sample cells of all eight dissolve passes.
    EXPECT_EQ(Pc.AttrAt(Row, 1 + Row % Columns), 0x2E) << "row " << Row;
  }
}

INSTANTIATE_TEST_SUITE_P(Adapters, AdapterOutputTest,
                         ::testing::Values(host::Adapter::Vga, host::Adapter::Cga,
                                           host::Adapter::Monochrome));

TEST_F(DirectTest, DissolveBlanksTheScreenPassByPass) {
  FillPattern();
  const Screen Before = Snapshot(Pc);
  // Position within each group of eight columns that a pass blanks, from the outside inwards: the
  // first pass takes columns 1, 9, 17 and so on, the second 8, 16, 24.
  const int Order[8] = {0, 7, 1, 6, 2, 5, 3, 4};
  int PassesDone = 0;
  std::vector<std::uint32_t> Pauses;
  // At the pause before each pass, exactly the positions of the earlier passes are blank.
  auto CheckPasses = [&](int Done) {
    const Screen Now = Snapshot(Pc);
    for (int Row = 1; Row <= Rows; ++Row) {
      for (int Column = 1; Column <= Columns; ++Column) {
        const int Position = (Column - 1) % 8;
        bool Blanked = false;
        for (int Pass = 0; Pass < Done; ++Pass) {
          Blanked = Blanked || Order[Pass] == Position;
        }
        const Cell Expected = Blanked ? Cell{' ', 0x1F} : Before[Row][Column];
        // A failed assertion leaves only the lambda, so the dissolve runs on and later pauses are
        // still recorded.
        ASSERT_EQ(Now[Row][Column], Expected)
            << "after " << Done << " passes, " << Place(Row, Column);
      }
    }
  };
  // Called at each pause inside DissolveScreen. The check comes before the count goes up, so the
  // first pause expects an untouched screen and the eighth seven finished passes.
  Pc.OnWait([&](std::uint32_t Units) {
    Pauses.push_back(Units);
    CheckPasses(PassesDone);
    ++PassesDone;
  });
  DissolveScreen(25, 0x1F);
  // The hook refers to local variables and the PC outlives them, so it is removed before the test
  // returns.
  Pc.OnWait(nullptr);
  EXPECT_EQ(Pauses, std::vector<std::uint32_t>(8, 25));
  // No pause follows the last pass, so its result can be checked only after the call.
  CheckPasses(8);
}

TEST_F(DirectTest, ClearToScreenEndBlanksFromTheCursorOn) {
  struct Case {
    int16_t IncludeBelow;
    uint8_t Attribute;
    int16_t Row, Column;
    bool UnderCursor;  // the attribute is the one found under the cursor
  };
  // Attribute 0 asks for the one under the cursor. With the cursor at row 9, column 80 and nothing
  // below included, a single cell is blanked and its colours stay.
  const Case Cases[] = {
      {1, 0, 20, 1, true}, {0, 0x1F, 5, 30, false}, {1, 0x4E, 25, 10, false},
      {0, 0, 9, 80, true}, {1, 0x70, 1, 1, false},
  };
  for (const Case& Each : Cases) {
    FillPattern();
    const Screen Before = Snapshot(Pc);
    Locate(Each.Row, Each.Column, Omitted);
    ClearToScreenEnd(Each.IncludeBelow, Each.Attribute);
    // Taken from the earlier snapshot, because the call may already have changed the cell under
    // the cursor.
    const uint8_t Used =
        Each.UnderCursor ? Before[Each.Row][Each.Column].Attribute : Each.Attribute;
    const Screen After = Snapshot(Pc);
    for (int Row = 1; Row <= Rows; ++Row) {
      for (int Column = 1; Column <= Columns; ++Column) {
        const bool Cleared = (Row == Each.Row && Column >= Each.Column) ||
                             (Each.IncludeBelow != 0 && Row > Each.Row);
        const Cell Expected = Cleared ? Cell{' ', Used} : Before[Row][Column];
        ASSERT_EQ(After[Row][Column], Expected)
            << "cursor " << Place(Each.Row, Each.Column) << ", cell " << Place(Row, Column);
      }
    }
    // Clearing must leave the cursor where it was.
    EXPECT_EQ(Pc.CursorRow(), Each.Row);
    EXPECT_EQ(Pc.CursorColumn(), Each.Column);
  }
}

TEST_F(DirectTest, DelayWaitsItsUnitsAndZeroReturnsAtOnce) {
  std::vector<std::uint32_t> Pauses;
  Pc.OnWait([&](std::uint32_t Units) { Pauses.push_back(Units); });
  const std::uint64_t Start = Pc.DelayUnitsWaited();
  Delay(0);
  EXPECT_EQ(Pc.DelayUnitsWaited(), Start);
  EXPECT_TRUE(Pauses.empty());
  Delay(25);
  // The largest 16-bit count must arrive as one wait, neither split nor taken as negative.
  Delay(65535);
  EXPECT_EQ(Pc.DelayUnitsWaited(), Start + 25 + 65535);
  EXPECT_EQ(Pauses, (std::vector<std::uint32_t>{25, 65535}));
  // Removed while Pauses still exists, since the hook holds a reference to it.
  Pc.OnWait(nullptr);
}

}  // namespace
}  // namespace screentest
