// The border characters of the window styles and the row texts of the window layouts.
#pragma once

#include <stdint.h>

#include "platform/text.h"

/// The code page 437 characters a style draws its frame, dividers and title ends with.
struct BorderCharacters {
  uint8_t TopLeft;
  uint8_t TopRight;
  uint8_t BottomLeft;
  uint8_t BottomRight;
  uint8_t Vertical;
  uint8_t Horizontal;
  uint8_t LeftTee;
  uint8_t RightTee;
  uint8_t TopTee;
  uint8_t BottomTee;
  uint8_t Cross;
  uint8_t TitleOpening;
  uint8_t TitleClosing;
  uint8_t DividerVertical;
  uint8_t DividerHorizontal;
  uint8_t DividerTop;
  uint8_t DividerBottom;
};

/// The characters of a style 0-9.
const BorderCharacters& ChooseBorder(int16_t Style);

/// What one frame row of a layout shows.
enum class RowKind : uint8_t {
  None,
  Top,
  TopSplit,
  Blank,
  Split,
  Divider,
  DividerCross,
  DividerDown,
  DividerUp,
  Bottom,
  BottomSplit,
};

/// Frame rows a window can have, and the widest row text.
constexpr int32_t MostFrameRows = 25;
constexpr uint32_t RowTextCapacity = 80;
using RowText = Text<RowTextCapacity>;

/// The rows of a layout 0-9 for a frame of FrameRows rows, indexed 1 to FrameRows (index 0
/// and rows a too small frame lacks stay None); later rows overwrite earlier ones.
void BuildLayoutRows(int16_t Layout, int32_t FrameRows, RowKind (&Rows)[MostFrameRows + 1]);

/// The text of one row, Width + 2 characters: Width interior cells between the borders, split
/// into Left + 1 + Right for the columns.
void MakeRowText(RowKind Kind, const BorderCharacters& Border, uint32_t Width, RowText& Row);
