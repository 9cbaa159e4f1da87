// The fewest bytes an xterm-256color terminal needs to go from one screen to the next, for
// measuring what the display sends against it: for each run of changed cells on a row the
// shortest way there (an address, a move along the row or to it, or the unchanged cells
// between written again), the changed cells' glyphs in UTF-8, and a colour or attribute
// sequence only where the next changed cell looks different from the one written before it.
#pragma once

#include <cstddef>
#include <vector>

#include "support/tmux_session.h"

namespace test_support {

/// What the terminal shows: its cells row by row and its cursor, 0-based.
struct XtermScreen {
  int Rows = 0;
  int Columns = 0;
  std::vector<PaneCell> Cells;
  int CursorRow = 0;
  int CursorColumn = 0;
  bool CursorShown = true;

  const PaneCell& At(int Row, int Column) const {
    return Cells[static_cast<std::size_t>(Row * Columns + Column)];
  }
};

/// The drawing state carried from one screen change to the next: the look that the last
/// written character had (its glyph unused); starts as the terminal's default.
struct XtermPen {
  PaneCell Look;
};

/// The fewest bytes from Before to After (of the same size); Pen is the look in use before
/// and becomes the one after.
std::size_t XtermLowerBound(const XtermScreen& Before, const XtermScreen& After, XtermPen& Pen);

}  // namespace test_support
