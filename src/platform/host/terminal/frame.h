// One frame of the display as the bytes that go to the terminal: the cells and the cursor
// that differ from what the terminal shows, in the terminal's own sequences, with an
// attribute sequence only where the attribute changes. Host-only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/host/terminal/colours.h"
#include "platform/host/terminal/image.h"
#include "platform/host/terminal/terminfo.h"

namespace host {

/// How the display writes to one terminal: its sequences for a colour depth and a glyph set.
struct TerminalForm {
  ColourDepth Depth = ColourDepth::None;
  bool Unicode = false;  // glyphs as UTF-8; otherwise ASCII and the line-drawing set
  TerminalCapabilities Capabilities;
  /// How each attribute byte shows at the depth.
  std::array<CellLook, 256> Looks;
  /// The colour sequences by curses colour number, for the colours the depth uses.
  std::array<std::string, 256> Foregrounds;
  std::array<std::string, 256> Backgrounds;
  /// The cursor address of each cell of the 80 x 25 screen, made when first needed.
  std::array<std::string, ScreenRows * ScreenColumns> Moves;
  /// The moves to a column of the cursor's row and to a row of its column, and by a number
  /// of columns right and left, made when first needed.
  std::array<std::string, ScreenColumns> ColumnMoves;
  std::array<std::string, ScreenRows> RowMoves;
  std::array<std::string, ScreenColumns> RightMoves;
  std::array<std::string, ScreenColumns> LeftMoves;
};

/// The form for a terminal: without a line-drawing switch its line glyphs are not used.
void MakeTerminalForm(const TerminalCapabilities& Capabilities, ColourDepth Depth, bool Unicode,
                      TerminalForm& Form);

/// What the terminal shows, as far as the display knows it.
struct TerminalView {
  int Rows = 0;  // its size
  int Columns = 0;
  ScreenImage Cells;  // what the 80 x 25 cells show, where they fit on the terminal
  bool CellsKnown = false;
  CellLook Pen;  // what the next character is drawn in
  bool PenKnown = false;
  bool LinesOn = false;   // the line-drawing set is selected
  int CursorRow = -1;     // where the cursor is, -1 when not known
  int CursorColumn = -1;  // (after the last column, until it is moved)
  int CursorShown = -1;   // 1 shown, 0 hidden, -1 not known
};

/// Appends to Out what makes the terminal show Want, and records it in View: while its cells
/// are not known, a clear first (in light grey on black) and every cell the clear did not
/// leave right; otherwise only the cells that changed, each move of the cursor the shortest
/// the terminal offers (an address, a move along the row or to a row, or the cells between
/// written again). Only the part of the 80 x 25 screen that
/// fits is drawn; the cursor is shown where Want has it when that cell fits, hidden otherwise.
void AppendFrame(TerminalForm& Form, const ScreenImage& Want, TerminalView& View, std::string& Out);

/// Appends the sequences that give the terminal back as the user had it: plain attributes
/// and colours, the cursor at the bottom left and shown, the user's screen. View becomes
/// unknown.
void AppendRestore(const TerminalForm& Form, TerminalView& View, std::string& Out);

}  // namespace host
