// What the display asks of the terminfo database: whether a terminal can be drawn on, and the
// sequences it is drawn with, read once when the display opens. Host-only; display thread only.
#pragma once

#include <array>
#include <string>

namespace host {

/// The capabilities of one terminal that the display uses, without padding. An empty string
/// is a capability the terminal lacks.
struct TerminalCapabilities {
  std::string CursorAddress;  // cup, with the row and column still to be put in
  std::string ColumnAddress;  // hpa and vpa: to a column of the cursor's row, to a row of its
  std::string RowAddress;     // column; with the number still to be put in
  std::string CursorRight;    // cuf and cub: by a number of columns, still to be put in
  std::string CursorLeft;
  std::string CursorRightOne;  // cuf1 and cub1: by one column
  std::string CursorLeftOne;
  std::string EnterScreen;  // smcup: the display's own screen
  std::string LeaveScreen;  // rmcup: the user's screen back
  std::string ClearScreen;
  std::string HideCursor;
  std::string ShowCursor;
  std::string Plain;  // sgr0: no attributes, default colours
  std::string OriginalColours;
  std::string Bold;
  std::string Blink;
  std::string Reverse;
  std::string Foreground;  // setaf and setab, with the colour number still to be put in
  std::string Background;
  std::string EnterLines;   // smacs: the line-drawing set on
  std::string LeaveLines;   // rmacs
  std::string EnableLines;  // enacs, sent once
  std::string Bell;
  /// The terminal's character for each line-drawing symbol (by its VT100 name, 'q' for the
  /// horizontal line), 0 where it has none.
  std::array<char, 128> LineGlyphs{};
  int Colours = -1;
  int Lines = 0;  // the entry's size, 0 when it gives none
  int Columns = 0;
  /// Writing the bottom right cell scrolls the screen (automatic margins without the
  /// glitch that holds the cursor at the margin).
  bool BottomRightScrolls = false;
  /// A clear fills the screen with the current background colour.
  bool BackColourErase = false;
};

/// True, with Capabilities filled, when terminfo knows Term and it addresses the cursor (so
/// not dumb, generic or hard copy).
bool ReadTerminalCapabilities(const std::string& Term, int Fd, TerminalCapabilities& Capabilities);

/// A parametrised capability (cup, setaf) with its parameters put in, without padding.
std::string WithParameters(const std::string& Capability, int First, int Second = 0);

}  // namespace host
