// One picture of the emulated text screen as the display shows it: the 80 x 25 cells of the
// active page and the cursor, taken from video memory and the BIOS data area. Host-only.
#pragma once

#include <array>
#include <cstdint>

namespace host {

constexpr int ScreenRows = 25;
constexpr int ScreenColumns = 80;

/// The cells (character, then attribute, row by row) and the cursor, 0-based.
struct ScreenImage {
  std::array<std::uint8_t, ScreenRows * ScreenColumns * 2> Cells{};
  int CursorRow = 0;
  int CursorColumn = 0;
  bool CursorShown = false;

  std::uint8_t CharAt(int Row, int Column) const {
    return Cells[(Row * ScreenColumns + Column) * 2];
  }
  std::uint8_t AttrAt(int Row, int Column) const {
    return Cells[(Row * ScreenColumns + Column) * 2 + 1];
  }
  bool operator==(const ScreenImage&) const = default;
};

/// Reads the active page of the current mode's video segment (B000h in mode 7, else B800h)
/// at the page offset, and the active page's cursor; a cursor off the 80 x 25 area, or with
/// bit 5 of its start line set, is hidden. Race-free while the PC runs.
void TakeScreenImage(ScreenImage& Image);

}  // namespace host
