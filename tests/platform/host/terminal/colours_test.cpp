// How attribute bytes become terminal colours and attributes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/host/terminal/colours.h"

namespace {

using host::ColourDepth;

// A count between two depths falls back to the lower one, so 88 colours are used as sixteen, and
// counts above 256 gain nothing. terminfo gives -1 for a number that the terminal's entry lacks.
TEST(DisplayColours, DepthFollowsTheTerminalsColourCount) {
  EXPECT_EQ(host::DepthForColours(-1), ColourDepth::None);
  EXPECT_EQ(host::DepthForColours(2), ColourDepth::None);
  EXPECT_EQ(host::DepthForColours(8), ColourDepth::Eight);
  EXPECT_EQ(host::DepthForColours(16), ColourDepth::Sixteen);
  EXPECT_EQ(host::DepthForColours(88), ColourDepth::Sixteen);
  EXPECT_EQ(host::DepthForColours(256), ColourDepth::Xterm256);
  EXPECT_EQ(host::DepthForColours(1 << 24), ColourDepth::Xterm256);
}

// What counts is that the variable has some text, not what the text says: "0" turns colour off
// just as "1" does, even on a terminal with 256 colours.
TEST(DisplayColours, NoColorSetAndNotEmptyShowsTheScreenWithoutColour) {
  const struct {
    const char* NoColour;  // nullptr: not set
    ColourDepth Depth;
  } Cases[] = {{nullptr, ColourDepth::Xterm256},
               {"", ColourDepth::Xterm256},
               {"1", ColourDepth::None},
               {"0", ColourDepth::None}};
  for (const auto& Case : Cases) {
    if (Case.NoColour == nullptr) {
      unsetenv("NO_COLOR");
    } else {
      setenv("NO_COLOR", Case.NoColour, 1);
    }
    EXPECT_EQ(host::ChooseColourDepth(256), Case.Depth)
        << (Case.NoColour ? Case.NoColour : "unset");
  }
  // The environment belongs to the whole process, so a value left here would reach later tests.
  // With it gone, the terminal's own count decides again.
  unsetenv("NO_COLOR");
  EXPECT_EQ(host::ChooseColourDepth(8), ColourDepth::Eight);
}

// CGA keeps blue in bit 0 and red in bit 2, curses the other way round, so these two bits change
// places: cyan 3 becomes 6, while 0, 2, 5 and 7 stay as they are.
TEST(DisplayColours, CgaOrderBecomesCursesOrder) {
  // CGA: blue 1, green 2, cyan 3, red 4, magenta 5, brown 6; curses: red 1, ..., blue 4.
  const int Dark[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int Colour = 0; Colour < 16; ++Colour) {
    SCOPED_TRACE(Colour);
    // Eight colours have no room for the bright bit, so light red 12 gives the same 1 as red 4.
    // With sixteen it is kept, and 12 becomes 1 + 8 = 9. Without colour the answer is -1, the
    // terminal's default in curses.
    EXPECT_EQ(host::CursesColour(Colour, ColourDepth::Eight), Dark[Colour & 7]);
    EXPECT_EQ(host::CursesColour(Colour, ColourDepth::Sixteen), Dark[Colour & 7] + (Colour & 8));
    EXPECT_EQ(host::CursesColour(Colour, ColourDepth::None), -1);
  }
}

TEST(DisplayColours, NearestXtermColoursOfTheCgaPalette) {
  // Worked out by hand from the xterm cube levels 0, 95, 135, 175, 215, 255 and the greys
  // 8 + 10n: AAh is nearest 175, 55h nearest 95, and AAAAAAh nearest grey 168.
  const int Expected[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                            240, 63, 83, 87, 203, 207, 227, 231};
  // Light red FF5555h, for example, takes cube levels 5, 1 and 1: 16 + 36 * 5 + 6 * 1 + 1 = 203.
  // Dark grey 555555h (85) is nearer to grey 88, which is 240, than to the cube's 95. No result is
  // below 16, because users can redefine those entries.
  for (int Colour = 0; Colour < 16; ++Colour) {
    EXPECT_EQ(host::CursesColour(Colour, ColourDepth::Xterm256), Expected[Colour])
        << "CGA colour " << Colour;
  }
  // Brown (6) is #af5f00 in the cube, not the dark yellow of the user's palette entry 3.
  EXPECT_EQ(host::NearestXterm256(0xAA5500), 130);
  EXPECT_EQ(host::NearestXterm256(0xFF0000), 196);
  // 80h is 128 = 8 + 10 * 12, an exact grey at 232 + 12 = 244.
  EXPECT_EQ(host::NearestXterm256(0x808080), 244);
  EXPECT_EQ(host::NearestXterm256(0x000000), 16);
}

// The low four bits are the foreground, bits 4 to 6 the background and bit 7 is blink: 0x9E is 14
// on 1, blinking. With eight colours a bright foreground turns into bold. Without colour, 0x1F and
// 0xF0 are reversed for their backgrounds, while 0x07 on black is not.
TEST(DisplayColours, LookOfAttributes) {
  const struct {
    std::uint8_t Attribute;
    ColourDepth Depth;
    // The values stand in the order foreground, background, bold, blink, reverse.
    host::CellLook Look;
  } Cases[] = {
      {0x78, ColourDepth::Xterm256, {240, 248, false, false, false}},
      {0x4F, ColourDepth::Xterm256, {231, 124, false, false, false}},
      {0x8E, ColourDepth::Xterm256, {227, 16, false, true, false}},
      {0xFF, ColourDepth::Xterm256, {231, 248, false, true, false}},
      {0x78, ColourDepth::Eight, {0, 7, true, false, false}},
      {0x4F, ColourDepth::Eight, {7, 1, true, false, false}},
      {0x16, ColourDepth::Eight, {3, 4, false, false, false}},
      {0x9E, ColourDepth::Sixteen, {11, 4, false, true, false}},
      {0x07, ColourDepth::None, {-1, -1, false, false, false}},
      {0x1F, ColourDepth::None, {-1, -1, true, false, true}},
      {0xF0, ColourDepth::None, {-1, -1, false, true, true}},
  };
  for (const auto& Case : Cases) {
    const host::CellLook Look = host::LookOfAttribute(Case.Attribute, Case.Depth);
    // Without the conversion to int the attribute byte would be printed as a character.
    SCOPED_TRACE(testing::Message() << "attribute " << int{Case.Attribute} << " depth "
                                    << static_cast<int>(Case.Depth));
    EXPECT_EQ(Look.Foreground, Case.Look.Foreground);
    EXPECT_EQ(Look.Background, Case.Look.Background);
    EXPECT_EQ(Look.Bold, Case.Look.Bold);
    EXPECT_EQ(Look.Blink, Case.Look.Blink);
    EXPECT_EQ(Look.Reverse, Case.Look.Reverse);
  }
}

}  // namespace
