// The code page 437 glyph tables the display draws with.
#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cstdint>
#include <cwchar>
#include <set>

#include "platform/host/terminal/cp437.h"

namespace {

using host::Cp437ToAscii;
using host::Cp437ToUnicode;

TEST(DisplayGlyphs, EveryByteIsAPrintableGlyphOfOneCell) {
  // wcwidth depends on the locale: in the plain C locale it gives -1 for characters such as
  // U+263A, and the width check would fail.
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  // The set drops repeats, so its size counts different glyphs. FFh adds U+00A0, which is distinct
  // from the U+0020 of the two blanks.
  std::set<char32_t> Distinct;
  for (int Byte = 0; Byte < 256; ++Byte) {
    const char32_t Glyph = Cp437ToUnicode[Byte];
    SCOPED_TRACE(Byte);
    EXPECT_GE(Glyph, 0x20U) << "a C0 control code";
    EXPECT_FALSE(Glyph >= 0x7F && Glyph <= 0x9F) << "DEL or a C1 control code";
    EXPECT_FALSE(Glyph >= 0xD800 && Glyph <= 0xDFFF) << "a surrogate";
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(Glyph)), 1) << "not one cell wide";
    Distinct.insert(Glyph);
  }
  // 00h and 20h are both a blank; every other byte has a glyph of its own.
  EXPECT_EQ(Distinct.size(), 255U);
  // The locale belongs to the whole process, so it is put back to the C locale a program starts
  // in.
  std::setlocale(LC_ALL, "C");
}

TEST(DisplayGlyphs, KnownGlyphs) {
  const struct {
    std::uint8_t Byte;
    char32_t Glyph;
  } Cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x02, U'☻'}, {0x07, U'•'}, {0x0A, U'◙'},
      {0x0D, U'♪'}, {0x1B, U'←'}, {0x1F, U'▼'}, {0x20, U' '}, {0x41, U'A'},
      {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9C, U'£'}, {0xB0, U'░'},
      {0xB3, U'│'}, {0xC4, U'─'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xDB, U'█'},
      {0xE1, U'ß'}, {0xE3, U'π'}, {0xF8, U'°'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const auto& Case : Cases) {
    // The braces turn the byte into an int, because a std::uint8_t would be printed as a
    // character.
    EXPECT_EQ(Cp437ToUnicode[Case.Byte], Case.Glyph) << "byte " << int{Case.Byte};
  }
}

// The upper half against the C library's own code page 437 converter.
TEST(DisplayGlyphs, UpperHalfMatchesTheSystemConverter) {
  // Naming the byte order keeps a byte order mark out of the output, so one character fills
  // exactly the four bytes of Out.
  iconv_t Converter = iconv_open("UTF-32LE", "IBM437");
  // (iconv_t)-1 is how iconv_open reports a failure.
  if (Converter == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
    GTEST_SKIP() << "no IBM437 converter on this system";
  }
  for (int Byte = 0x80; Byte < 0x100; ++Byte) {
    char In = static_cast<char>(Byte);
    unsigned char Out[4] = {};
    // iconv moves both pointers and lowers both counts, so all four are set afresh for each byte.
    char* InAt = &In;
    char* OutAt = reinterpret_cast<char*>(Out);
    std::size_t InLeft = 1;
    std::size_t OutLeft = sizeof Out;
    ASSERT_NE(iconv(Converter, &InAt, &InLeft, &OutAt, &OutLeft), static_cast<std::size_t>(-1));
    // Lowest byte first: E3h gives C0 03 00 00, which makes 3C0h, π. The top byte is widened to
    // char32_t first, since shifting it as an int could overflow.
    const char32_t Expected = Out[0] | (Out[1] << 8) | (Out[2] << 16) | (char32_t{Out[3]} << 24);
    EXPECT_EQ(Cp437ToUnicode[Byte], Expected) << "byte " << Byte;
  }
  iconv_close(Converter);
}

TEST(DisplayGlyphs, AsciiStandInsArePrintable) {
  for (int Byte = 0; Byte < 256; ++Byte) {
    const char StandIn = Cp437ToAscii[Byte];
    EXPECT_TRUE(StandIn >= 0x20 && StandIn <= 0x7E) << "byte " << Byte;
    if (Byte >= 0x20 && Byte <= 0x7E) {
      EXPECT_EQ(StandIn, static_cast<char>(Byte));
    }
  }
  const struct {
    std::uint8_t Byte;
    char StandIn;
  } Cases[] = {{0x82, 'e'}, {0x9A, 'U'}, {0xA4, 'n'}, {0xCD, '='}, {0xBA, '|'}, {0xE1, 'B'}};
  for (const auto& Case : Cases) {
    EXPECT_EQ(Cp437ToAscii[Case.Byte], Case.StandIn) << "byte " << int{Case.Byte};
  }
}

}  // namespace
