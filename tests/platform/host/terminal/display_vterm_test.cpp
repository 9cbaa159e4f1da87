// The display's output on a pseudo-terminal, read back by a real terminal emulator (libvterm)
// and compared cell by cell with the emulated screen.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/host/pc/machine.h"
#include "platform/host/terminal/colours.h"
#include "platform/host/terminal/cp437.h"
#include "platform/host/terminal/display.h"
#include "platform/pc.h"
#include "test_terminal.h"

namespace {

using display_test::PtyTerminal;
using display_test::TerminalCell;

// The attribute goes into the high byte and the character into the low one, so in memory the
// character comes first and the attribute second, the order in which CompareCells reads them back.
void PutCell(int Row, int Column, std::uint8_t Char, std::uint8_t Attribute) {
  PokeWord(display_test::ScreenCell(Row, Column), MakeWord(Attribute, Char));
}

// The row is the high byte and the column the low one: 12,40 is stored as 0x0C28. Hiding the
// cursor leaves its position in place and changes only the shape, where bit 5 of the start line
// (0x2000) turns it off.
void SetCursor(int Row, int Column, bool Shown) {
  PokeWord(BiosData(BiosDataArea::CursorPosition),
           MakeWord(static_cast<std::uint8_t>(Row), static_cast<std::uint8_t>(Column)));
  PokeWord(BiosData(BiosDataArea::CursorShape), Shown ? 0x0607 : 0x2000);
}

// Every byte, and attributes that run through all foregrounds, backgrounds and blink.
void PaintPattern(int Seed) {
  for (int Row = 0; Row < 25; ++Row) {
    for (int Column = 0; Column < 80; ++Column) {
      // Seed shifts the whole pattern, so painting with another seed changes what the cells hold.
      // Both values wrap to a byte: with seed 0, cell 1,0 has index 80, character 0x50 and
      // attribute 80 * 7 + 1 = 561, which is stored as 0x31.
      const int Index = Row * 80 + Column + Seed;
      PutCell(Row, Column, static_cast<std::uint8_t>(Index),
              static_cast<std::uint8_t>(Index * 7 + Row));
    }
  }
}

class DisplayOnTerminal : public display_test::DisplayTest {
 protected:
  void SetUp() override {
    if (!display_test::HaveEmulator) {
      GTEST_SKIP() << "libvterm (pkg-config vterm) is missing: terminal emulator tests skipped";
    }
    // GTEST_SKIP returns from SetUp, so the PC is started only when there is an emulator to read
    // the screen back.
    DisplayTest::SetUp();
  }

  static bool Start(PtyTerminal& Terminal, const char* Term, const char* Locale) {
    // The locale must be in place before the display starts. LC_ALL overrides the other locale
    // variables, so the result does not depend on the environment the tests run in. It stays set
    // until the next Start replaces it.
    setenv("LC_ALL", Locale, 1);
    return Terminal.Opened() && host::StartDisplayOn(Terminal.SlaveFd(), Terminal.SlaveFd(), Term);
  }
};

#if KALMEX_HAVE_VTERM

void ExpectCursor(PtyTerminal& Terminal, int Row, int Column) {
  int ShownRow = -1;
  int ShownColumn = -1;
  Terminal.Cursor(ShownRow, ShownColumn);
  EXPECT_TRUE(Terminal.CursorVisible());
  EXPECT_EQ(ShownRow, Row);
  EXPECT_EQ(ShownColumn, Column);
}

// Depth is only what the comparison expects and is not passed to the display. If the display picks
// another depth for Term, the colours come out as mismatched cells.
struct TermCase {
  const char* Term;
  host::ColourDepth Depth;
};

class DisplayOnEachTerminal : public DisplayOnTerminal,
                              public ::testing::WithParamInterface<TermCase> {};

TEST_P(DisplayOnEachTerminal, ShowsTheEmulatedScreenAndRestoresTheTerminal) {
  PtyTerminal Terminal(25, 80);
  // Painted before the start, so the first frame has to carry a screen that already exists.
  PaintPattern(0);
  SetCursor(12, 40, true);
  ASSERT_TRUE(Start(Terminal, GetParam().Term, "C.UTF-8"));
  // The reader thread feeds the emulator, so its cells may be compared only after Sync has seen
  // its marker arrive behind the display's output.
  ASSERT_TRUE(Terminal.Sync());
  EXPECT_TRUE(Terminal.AltScreen());
  EXPECT_EQ(display_test::CompareCells(Terminal, GetParam().Depth, 25, 80), 0);
  ExpectCursor(Terminal, 12, 40);

  // Later changes: a new pattern over part of the screen, the cursor hidden.
  for (int Row = 3; Row < 9; ++Row) {
    for (int Column = 10; Column < 70; ++Column) {
      PutCell(Row, Column, static_cast<std::uint8_t>(255 - Column),
              static_cast<std::uint8_t>(Row * 16 + Column));
    }
  }
  SetCursor(12, 40, false);
  ASSERT_TRUE(Terminal.Sync());
  EXPECT_EQ(display_test::CompareCells(Terminal, GetParam().Depth, 25, 80), 0);
  EXPECT_FALSE(Terminal.CursorVisible());

  // The bottom right cell, and the cursor shown there.
  PutCell(24, 79, 0xDB, 0x9E);
  // Writing the last column can leave a terminal waiting to wrap. The cursor must still end on
  // 24,79, and a scroll would shift the rows and fail the comparison.
  SetCursor(24, 79, true);
  ASSERT_TRUE(Terminal.Sync());
  EXPECT_EQ(display_test::CompareCells(Terminal, GetParam().Depth, 25, 80), 0);
  ExpectCursor(Terminal, 24, 79);

  host::StopDisplay();
  EXPECT_FALSE(host::DisplayRunning());
  // Settle rather than Sync, as there is no display left to refresh. The marker follows whatever
  // StopDisplay wrote, so the checks below see the terminal as it was left.
  ASSERT_TRUE(Terminal.Settle());
  EXPECT_FALSE(Terminal.AltScreen());
  EXPECT_TRUE(Terminal.CursorVisible());
  EXPECT_TRUE(Terminal.PenIsPlain());
}

INSTANTIATE_TEST_SUITE_P(Terms, DisplayOnEachTerminal,
                         ::testing::Values(TermCase{"xterm-256color", host::ColourDepth::Xterm256},
                                           TermCase{"xterm", host::ColourDepth::Eight}),
                         [](const auto& Info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // terminal names with their hyphens cannot be used as they are.
                           return std::string(Info.param.Depth == host::ColourDepth::Eight
                                                  ? "Xterm"
                                                  : "Xterm256Color");
                         });

// Changes scattered over the screen, frame after frame, with the cursor shown here and there:
// whatever moves the display picks (addresses, moves along a row or to a row, cells written
// through), the terminal shows every cell right, on xterm and on the Linux console's entry,
// which has them all, and on the VT100's, which moves to no row or column by number.
TEST_F(DisplayOnTerminal, ScatteredChangesLandOnTheirCellsWhateverTheMoves) {
  struct Case {
    const char* Term;
    host::ColourDepth Depth;
  };
  const Case Cases[] = {{"xterm-256color", host::ColourDepth::Xterm256},
                        {"linux", host::ColourDepth::Eight},
                        {"vt100", host::ColourDepth::None}};
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Term);
    PtyTerminal Terminal(25, 80);
    PaintPattern(3);
    ASSERT_TRUE(Start(Terminal, Each.Term, "C.UTF-8"));
    ASSERT_TRUE(Terminal.Sync());
    // A fixed seed, set anew for each terminal, makes a failing frame repeatable.
    std::uint32_t Random = 21;
    // Gives 0 to Below - 1. The product wraps at 32 bits, and the low 8 bits are dropped because
    // they repeat after short periods; the lowest one merely alternates. From 21 the first
    // Next(25) is 3.
    const auto Next = [&Random](std::uint32_t Below) {
      Random = Random * 1103515245 + 12345;
      return static_cast<int>((Random >> 8) % Below);
    };
    for (int Frame = 0; Frame < 12; ++Frame) {
      // Runs of one to nine cells, a few of them in the attribute of the cell before.
      for (int Change = 0; Change < 25; ++Change) {
        const int Row = Next(25);
        const int Column = Next(80);
        const int Length = 1 + Next(9);
        const auto Attribute = static_cast<std::uint8_t>(Next(4) == 0 ? 0x07 : Next(256));
        // Length is the span of the run, not the number of cells written: steps of one to three
        // leave gaps of up to two untouched cells, which the display may jump or write through. A
        // run from column 76 is cut off at 79.
        for (int Cell = Column; Cell < Column + Length && Cell < 80; Cell += 1 + Next(3)) {
          PutCell(Row, Cell, static_cast<std::uint8_t>(Next(256)), Attribute);
        }
      }
      SetCursor(Next(25), Next(80), Next(2) == 0);
      ASSERT_TRUE(Terminal.Sync());
      // Each frame builds on the one before, so a wrong cell could stay wrong in later frames;
      // stopping here names the frame that first broke.
      ASSERT_EQ(display_test::CompareCells(Terminal, Each.Depth, 25, 80), 0) << "frame " << Frame;
    }
    host::StopDisplay();
  }
}

TEST_F(DisplayOnTerminal, WithoutColoursBrightIsBoldAndColouredBackgroundsReverse) {
  PtyTerminal Terminal(25, 80);
  PaintPattern(3);
  ASSERT_TRUE(Start(Terminal, "vt100", "C.UTF-8"));
  ASSERT_TRUE(Terminal.Sync());
  // The wanted look comes from host::LookOfAttribute, so this checks that the terminal ends up
  // with that look, not the mapping itself.
  EXPECT_EQ(display_test::CompareCells(Terminal, host::ColourDepth::None, 25, 80), 0);
}

TEST_F(DisplayOnTerminal, WithoutAUnicodeLocaleDrawsLinesAndAsciiStandIns) {
  const struct {
    std::uint8_t Byte;
    char32_t Glyph;
  } Cases[] = {
      {0xC9, U'┌'}, {0xCD, U'─'}, {0xBB, U'┐'}, {0xBA, U'│'}, {0xC5, U'┼'}, {0xCA, U'┴'},
      {0xB1, U'▒'}, {0xF8, U'°'}, {0xF1, U'±'}, {0x9C, U'£'}, {0xFA, U'·'}, {0x41, U'A'},
      {0x82, U'e'}, {0x01, U'o'}, {0x1B, U'<'}, {0x07, U'·'}, {0x00, U' '}, {0xE1, U'B'},
  };
  PtyTerminal Terminal(25, 80);
  int Column = 0;
  for (const auto& Case : Cases) {
    PutCell(0, Column++, Case.Byte, 0x1F);
  }
  ASSERT_TRUE(Start(Terminal, "xterm", "C"));
  ASSERT_TRUE(Terminal.Sync());
  Column = 0;
  for (const auto& Case : Cases) {
    const TerminalCell Shown = Terminal.CellAt(0, Column++);
    EXPECT_EQ(Shown.Glyph, Case.Glyph) << "byte " << int{Case.Byte};
    // Attribute 0x1F is bright white on blue. With eight colours, bright white is colour 7 in
    // bold, and the PC's blue, 1, is the terminal's 4, since the two number red and blue the other
    // way round.
    EXPECT_EQ(Shown.Foreground, 7);
    EXPECT_TRUE(Shown.Bold);
    EXPECT_EQ(Shown.Background, 4);
  }
  // Nothing but 7-bit bytes reaches a terminal that is not told it takes UTF-8.
  for (const char Byte : Terminal.Received()) {
    // Where char is signed, a byte from 0x80 up would be negative and pass the test without the
    // cast.
    ASSERT_LT(static_cast<unsigned char>(Byte), 0x80);
  }
}

TEST_F(DisplayOnTerminal, SmallTerminalShowsThePartThatFitsThenAllAfterAResize) {
  PtyTerminal Terminal(10, 40);
  PaintPattern(5);
  SetCursor(12, 40, true);
  ASSERT_TRUE(Start(Terminal, "xterm-256color", "C.UTF-8"));
  ASSERT_TRUE(Terminal.Sync());
  EXPECT_EQ(display_test::CompareCells(Terminal, host::ColourDepth::Xterm256, 10, 40), 0);
  EXPECT_FALSE(Terminal.CursorVisible()) << "the cursor's cell is not on this terminal";

  Terminal.Resize(25, 80);
  ASSERT_TRUE(Terminal.Sync());
  EXPECT_EQ(display_test::CompareCells(Terminal, host::ColourDepth::Xterm256, 25, 80), 0);
  ExpectCursor(Terminal, 12, 40);

  // Seed 9 moves each character on by 4 from seed 5, so no cell left over from the earlier picture
  // can match.
  Terminal.Resize(3, 7);
  PaintPattern(9);
  ASSERT_TRUE(Terminal.Sync());
  EXPECT_EQ(display_test::CompareCells(Terminal, host::ColourDepth::Xterm256, 3, 7), 0);
}

TEST_F(DisplayOnTerminal, SendsNothingWhileNothingChanges) {
  PtyTerminal Terminal(25, 80);
  PaintPattern(0);
  ASSERT_TRUE(Start(Terminal, "xterm-256color", "C.UTF-8"));
  ASSERT_TRUE(Terminal.Sync());
  const std::uint64_t Frames = host::DisplayFramesSent();
  EXPECT_GE(Frames, 1U);
  const std::size_t Before = Terminal.Received().size();
  for (int Frame = 0; Frame < 5; ++Frame) {
    host::RefreshDisplayNow();
  }
  ASSERT_TRUE(Terminal.Settle());
  EXPECT_EQ(host::DisplayFramesSent(), Frames);
  // Only the length matters here: a marker with a one-digit number takes 9 bytes, so the five
  // refreshes added nothing.
  EXPECT_EQ(Terminal.Received().size(), Before + std::string("\x1b]7770;3\x07").size());

  // One changed cell is one frame, and only a little output.
  PutCell(7, 7, 'X', 0x4E);
  ASSERT_TRUE(Terminal.Sync());
  EXPECT_EQ(host::DisplayFramesSent(), Frames + 1);
  // The difference includes two 9-byte markers, from Settle and from Sync, which leaves at most 81
  // bytes for the frame itself.
  EXPECT_LT(Terminal.Received().size() - Before, 100U);
  EXPECT_EQ(Terminal.CellAt(7, 7).Glyph, U'X');
}

TEST_F(DisplayOnTerminal, BellRingsTheTerminalsBell) {
  PtyTerminal Terminal(25, 80);
  ASSERT_TRUE(Start(Terminal, "xterm-256color", "C.UTF-8"));
  ASSERT_TRUE(Terminal.Sync());
  host::RingBell();
  host::RingBell();
  ASSERT_TRUE(Terminal.Sync());
  // Two rings with no Sync between them must both arrive, not merge into one.
  EXPECT_EQ(Terminal.Bells(), 2);
}

#endif  // KALMEX_HAVE_VTERM

TEST_F(DisplayOnTerminal, NoDisplayOnTerminalsThatCannotAddressTheCursor) {
  for (const char* Term : {"dumb", "kalmex-no-such-terminal", ""}) {
    PtyTerminal Terminal(25, 80);
    // Start also returns false when the pseudo-terminal could not be opened; the Settle below
    // fails in that case, so it cannot pass for a refusal.
    EXPECT_FALSE(Start(Terminal, Term, "C.UTF-8")) << "TERM=" << Term;
    EXPECT_FALSE(host::DisplayRunning());
    // Without a display these do nothing and return at once.
    host::RefreshDisplayNow();
    host::StopDisplay();
    host::StopDisplay();
    ASSERT_TRUE(Terminal.Settle());
    // Each terminal is new, so its first marker is number 1. Finding nothing else shows that the
    // refused start wrote no bytes.
    EXPECT_EQ(Terminal.Received(), "\x1b]7770;1\x07") << "TERM=" << Term;
  }
}

}  // namespace
