// The picture of the emulated screen the display takes: active page, segment, cursor.
#include <gtest/gtest.h>

#include "platform/host/pc/machine.h"
#include "platform/host/terminal/image.h"
#include "platform/pc.h"

namespace {

// Each test calls Power itself, before it pokes any memory, because the adapter differs between
// tests. TearDown then stops whichever machine was started.
class DisplayImage : public ::testing::Test {
 protected:
  void Power(host::Adapter Adapter) {
    host::PcOptions Options;
    Options.VideoAdapter = Adapter;
    Options.Time = host::TimeSource::Virtual;
    host::StartPc(Options);
  }
  void TearDown() override { host::StopPc(); }

  static void SetCursor(int Page, int Row, int Column, std::uint16_t Shape) {
    // Each page has its own position word, two bytes apart, while the single shape word serves all
    // pages: a call for one page changes the shape for the others too.
    PokeWord(BiosData(static_cast<std::uint16_t>(BiosDataArea::CursorPosition + 2 * Page)),
             MakeWord(static_cast<std::uint8_t>(Row), static_cast<std::uint8_t>(Column)));
    PokeWord(BiosData(BiosDataArea::CursorShape), Shape);
  }
};

TEST_F(DisplayImage, ColourPageZeroCellsAndCursor) {
  Power(host::Adapter::Vga);
  PokeWord(FarPtr{ColourVideoSegment, 0}, 0x1E41);
  // The last cell: (24 * 80 + 79) * 2 = 3998. The low byte 5Ah is 'Z' and the high byte 70h its
  // attribute.
  PokeWord(FarPtr{ColourVideoSegment, 3998}, 0x705A);
  PokeWord(FarPtr{MonoVideoSegment, 0}, 0x0758);  // not the colour screen: never shown
  SetCursor(0, 5, 7, 0x0607);
  host::ScreenImage Image;
  host::TakeScreenImage(Image);
  EXPECT_EQ(Image.CharAt(0, 0), 'A');
  EXPECT_EQ(Image.AttrAt(0, 0), 0x1E);
  EXPECT_EQ(Image.CharAt(24, 79), 'Z');
  EXPECT_EQ(Image.AttrAt(24, 79), 0x70);
  EXPECT_EQ(Image.CursorRow, 5);
  EXPECT_EQ(Image.CursorColumn, 7);
  EXPECT_TRUE(Image.CursorShown);
}

TEST_F(DisplayImage, ActivePageAtThePageOffsetWithItsOwnCursor) {
  Power(host::Adapter::Vga);
  // The offset selects the cells and the page number selects the cursor word, so both are set.
  // Page 0 gets another character and cursor position, which would show up if either were ignored.
  PokeWord(BiosData(BiosDataArea::PageOffset), 0x1000);
  PokeByte(BiosData(BiosDataArea::ActivePage), 1);
  PokeWord(FarPtr{ColourVideoSegment, 0}, 0x0730);
  PokeWord(FarPtr{ColourVideoSegment, 0x1000}, 0x4F31);
  SetCursor(0, 1, 1, 0x0607);
  SetCursor(1, 3, 4, 0x0607);
  host::ScreenImage Image;
  host::TakeScreenImage(Image);
  EXPECT_EQ(Image.CharAt(0, 0), '1');
  EXPECT_EQ(Image.AttrAt(0, 0), 0x4F);
  EXPECT_EQ(Image.CursorRow, 3);
  EXPECT_EQ(Image.CursorColumn, 4);
}

TEST_F(DisplayImage, PageNearTheSegmentEndWrapsToItsStart) {
  Power(host::Adapter::Vga);
  // From F800h, 2048 bytes or 1024 cells are left in the segment. Cell 1023 is row 12, column 63
  // (12 * 80 + 63) at FFFEh, and the next offset, 10000h, wraps to 0.
  PokeWord(BiosData(BiosDataArea::PageOffset), 0xF800);
  PokeWord(FarPtr{ColourVideoSegment, 0xFFFE}, 0x1F61);  // cell 1023
  PokeWord(FarPtr{ColourVideoSegment, 0x0000}, 0x2E62);  // cell 1024, after the wrap
  host::ScreenImage Image;
  host::TakeScreenImage(Image);
  EXPECT_EQ(Image.CharAt(12, 63), 'a');
  EXPECT_EQ(Image.CharAt(12, 64), 'b');
  EXPECT_EQ(Image.AttrAt(12, 64), 0x2E);
}

TEST_F(DisplayImage, MonochromeModeReadsItsOwnSegment) {
  Power(host::Adapter::Monochrome);
  // The rest of the test means something only in mode 7, so it stops here if the adapter did not
  // start in it.
  ASSERT_EQ(PeekByte(BiosData(BiosDataArea::VideoMode)), 7);
  PokeWord(FarPtr{MonoVideoSegment, 0}, 0x704D);
  // A different letter in the colour segment shows up if the wrong segment is read.
  PokeWord(FarPtr{ColourVideoSegment, 0}, 0x0743);
  host::ScreenImage Image;
  host::TakeScreenImage(Image);
  EXPECT_EQ(Image.CharAt(0, 0), 'M');
  EXPECT_EQ(Image.AttrAt(0, 0), 0x70);
}

TEST_F(DisplayImage, CursorHiddenByItsShapeOrOffTheScreen) {
  Power(host::Adapter::Vga);
  // 2607h is the visible shape 0607h with bit 2000h added, and that bit alone hides the cursor.
  // Row 25 and column 80 are the first positions past the edges, while 24, 79 is still on the
  // screen.
  const struct {
    int Row;
    int Column;
    std::uint16_t Shape;
    bool Shown;
  } Cases[] = {
      {0, 0, 0x0607, true},    {24, 79, 0x0D0E, true}, {10, 10, 0x2607, false},
      {10, 10, 0x2000, false}, {25, 0, 0x0607, false}, {0, 80, 0x0607, false},
  };
  for (const auto& Case : Cases) {
    SetCursor(0, Case.Row, Case.Column, Case.Shape);
    // A new image for each case keeps the previous result from standing in for this one.
    host::ScreenImage Image;
    host::TakeScreenImage(Image);
    EXPECT_EQ(Image.CursorShown, Case.Shown)
        << "row " << Case.Row << " column " << Case.Column << " shape " << Case.Shape;
  }
}

}  // namespace
