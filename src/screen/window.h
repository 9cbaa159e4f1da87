// The window painter: framed windows in ten border styles and ten layouts, with shadows,
// an opening animation and a title in the top border.
#pragma once

#include <stdint.h>

#include "platform/text.h"

/// A row or column in 256ths of a cell, so that a corner may lie between two cells; the painter
/// rounds it to the nearest whole cell, halves up. Whole numbers keep the painter free of
/// floating point, which a PC without a maths coprocessor cannot run.
struct Coordinate {
  int32_t Units = 0;
  bool operator==(const Coordinate&) const = default;
};

constexpr int32_t CoordinateUnits = 256;

/// The coordinate of a whole row or column.
constexpr Coordinate Cells(int32_t Whole) {
  return Coordinate{Whole * CoordinateUnits};
}

/// One window to paint. PaintWindow brings every field into its range first and writes the
/// values it used back, the title framed by its border characters.
struct Window {
  Coordinate Top = Cells(1);     // row of the top border, 1 to 24
  Coordinate Left = Cells(1);    // column of the left border, 1 to 80
  Coordinate Bottom = Cells(2);  // row of the bottom border, 2 to 25
  Coordinate Right = Cells(2);   // column of the right border, 2 to 80
  int16_t Foreground = 7;        // 0-31, 16-31 blinking; otherwise 7
  int16_t Background = 0;        // 0-7; otherwise 0
  int16_t Layout = 0;            // interior dividers 0-9; otherwise 0
  int16_t Style = 0;             // border lines 0-9, 6-9 raised or sunken; otherwise 0
  int16_t Shadow = -1;  // negative none, 0-15 solid colour, 16 grey, 17 dimming; above: none
  int16_t Explode = 0;  // opening animation 0-3; otherwise 0
  Text<84> Title;       // set into the top border; dropped when longer than Right - Left - 4
};

/// Draws the window; writes the normalised values and the framed title back into it.
void PaintWindow(Window& Description);
