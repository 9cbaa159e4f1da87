// Screen patterns, snapshots and code page 437 texts for the screen tests.
#include "screen_fixture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "platform/pc.h"

namespace screentest {

// Gives the screen tests readable expected texts, a known starting picture, copies to compare with
// it, and a count of status port reads. A test usually fills the screen, takes a snapshot, lets
// the code draw and compares again, with rows and columns counted from 1. The two status port
// functions work as a pair, one measuring before and after the drawing, the other turning both
// results into a number of reads.
std::string Cp437(const std::string& Utf8) {
  static const std::map<std::u32string::value_type, std::uint8_t> Codes = {
      {U'│', 179}, {U'┤', 180}, {U'╡', 181}, {U'╢', 182}, {U'╖', 183}, {U'╕', 184}, {U'╣', 185},
      {U'║', 186}, {U'╗', 187}, {U'╝', 188}, {U'╜', 189}, {U'╛', 190}, {U'┐', 191}, {U'└', 192},
      {U'┴', 193}, {U'┬', 194}, {U'├', 195}, {U'─', 196}, {U'┼', 197}, {U'╞', 198}, {U'╟', 199},
      {U'╚', 200}, {U'╔', 201}, {U'╩', 202}, {U'╦', 203}, {U'╠', 204}, {U'═', 205}, {U'╬', 206},
      {U'╧', 207}, {U'╨', 208}, {U'╤', 209}, {U'╥', 210}, {U'╙', 211}, {U'╘', 212}, {U'╒', 213},
      {U'╓', 214}, {U'╫', 215}, {U'╪', 216}, {U'┘', 217}, {U'┌', 218}, {U'█', 219},
  };
  std::string Bytes;
  for (std::size_t Index = 0; Index < Utf8.size();) {
    const auto Lead = static_cast<unsigned char>(Utf8[Index]);
    if (Lead < 0x80) {
      Bytes += static_cast<char>(Lead);
      ++Index;
      continue;
    }
    // Box drawing and block characters are three-byte sequences.
    if ((Lead & 0xF0) != 0xE0 || Index + 2 >= Utf8.size()) {
      throw std::invalid_argument("not a box-drawing character in " + Utf8);
    }
    // The lead byte gives four bits and the other two six each: E2 94 82 becomes 0x2000 + 0x500 +
    // 0x02 = 0x2502, the single vertical line, code 179.
    const char32_t Code = ((Lead & 0x0FU) << 12) |
                          ((static_cast<unsigned char>(Utf8[Index + 1]) & 0x3FU) << 6) |
                          (static_cast<unsigned char>(Utf8[Index + 2]) & 0x3FU);
    const auto Found = Codes.find(Code);
    if (Found == Codes.end()) {
      throw std::invalid_argument("no code page 437 code in " + Utf8);
    }
    Bytes += static_cast<char>(Found->second);
    Index += 3;
  }
  return Bytes;
}

// Neighbouring cells differ in both bytes, so a shifted or stray write shows. The pair repeats
// only after 26 * 93 = 2,418 cells, more than the 2,000 of an 80 by 25 page.
void FillPattern(std::uint16_t Segment) {
  for (int Index = 0; Index < Rows * Columns; ++Index) {
    const auto Character = static_cast<std::uint8_t>('a' + Index % 26);
    const auto Attribute = static_cast<std::uint8_t>(0x21 + Index % 93);
    PokeWord(FarPtr{Segment, static_cast<std::uint16_t>(Index * 2)},
             MakeWord(Attribute, Character));
  }
}

Screen Snapshot(const host::SimulatedPc& Pc) {
  // Index 0 of both dimensions is never filled; starting from an initialised value keeps whole
  // snapshots comparable.
  Screen Cells{};
  for (int Row = 1; Row <= Rows; ++Row) {
    for (int Column = 1; Column <= Columns; ++Column) {
      Cells[Row][Column] = Cell{Pc.CharAt(Row, Column), Pc.AttrAt(Row, Column)};
    }
  }
  return Cells;
}

int StatusPortPhase(std::uint16_t Port) {
  constexpr int Reads = 18;
  std::uint8_t Values[Reads];
  for (std::uint8_t& Value : Values) {
    Value = PortIn(Port);
  }
  for (int Index = 1; Index < Reads; ++Index) {
    if ((Values[Index] & 0x08) != 0 && (Values[Index - 1] & 0x08) == 0) {
      // Reads since the retrace bit rose, counting the one that saw it, modulo 16: a rise at index
      // 5 gives 13. The measurement itself uses up 18 reads.
      return (Reads - Index) % 16;
    }
  }
  ADD_FAILURE() << "the status port shows no vertical retrace";
  return 0;
}

int StatusReadsBetween(int Before, int After) {
  // Takes off the second measurement's own 18 reads. From phase 13, 20 reads lead to phase 3: 3 -
  // 13 - 18 = -28, the remainder is -12, and adding 32 makes 20, so 4. The result is known only
  // modulo 16.
  return ((After - Before - 18) % 16 + 32) % 16;
}

std::vector<std::uint8_t> SegmentBytes(std::uint16_t Segment) {
  std::vector<std::uint8_t> Bytes(0x10000);
  host::CopyMemory(static_cast<std::uint32_t>(Segment) * 16, Bytes.data(), 0x10000);
  return Bytes;
}

Coordinate FromReal(float Value) {
  // Scaling by a power of two is exact, and flooring keeps a value below a half below it.
  const float Units = std::floor(Value * static_cast<float>(CoordinateUnits));
  // A power of two is exact as a float, and this one fits 32 bits, so huge values clamp before the
  // cast instead of overflowing it.
  constexpr float Farthest = 1 << 30;
  return Coordinate{static_cast<std::int32_t>(std::clamp(Units, -Farthest, Farthest))};
}

Window Describe(float Top, float Left, float Bottom, float Right, std::int16_t Style) {
  Window Description;
  Description.Top = FromReal(Top);
  Description.Left = FromReal(Left);
  Description.Bottom = FromReal(Bottom);
  Description.Right = FromReal(Right);
  Description.Style = Style;
  return Description;
}

// The edges belong to the area that may change. The assertion leaves only this function, at the
// first differing cell; the calling test goes on.
void ExpectUnchangedOutside(const host::SimulatedPc& Pc, const Screen& Before, int Top, int Left,
                            int Bottom, int Right) {
  const Screen After = Snapshot(Pc);
  for (int Row = 1; Row <= Rows; ++Row) {
    for (int Column = 1; Column <= Columns; ++Column) {
      if (Row < Top || Row > Bottom || Column < Left || Column > Right) {
        ASSERT_EQ(After[Row][Column], Before[Row][Column]) << Place(Row, Column);
      }
    }
  }
}

std::string Place(int Row, int Column) {
  return "row " + std::to_string(Row) + ", column " + std::to_string(Column);
}

}  // namespace screentest
