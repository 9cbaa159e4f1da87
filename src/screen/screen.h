// Direct screen output and timing: texts and attributes written straight into the video
// buffer, the cursor-based screen services, the attribute maker, the pause, the closing
// effects and the centring of report texts.
#pragma once

#include <stdint.h>

#include "platform/text.h"

/// What a direct operation learns about the screen before it writes.
struct VideoState {
  uint16_t Segment = 0;
  uint16_t StatusPort = 0;
  uint8_t Mode = 0;
  uint8_t Columns = 0;
  uint8_t Rows = 0;
  uint8_t Page = 0;
  bool SnowCheck = false;
};

/// Reads the video mode, page, columns, rows and adapter afresh.
VideoState ReadVideoState();

/// Writes Line from (Row, Column), 1-based and clamped into the screen; a negative
/// Attribute leaves the cells' attributes as they are.
void PrintAt(int16_t Row, int16_t Column, ByteView Line, int16_t Attribute);
/// The attribute byte of a foreground (0-31, 16-31 blinking) on a background.
uint8_t MakeAttribute(int16_t Foreground, int16_t Background);
/// Blanks the screen in eight passes over groups of eight cells, pausing Delay units first.
void DissolveScreen(uint16_t DelayUnits, uint8_t Attribute);
/// Blanks from the cursor to the end of its row, and every row below when IncludeBelow
/// is not 0; an Attribute of 0 takes the attribute under the cursor.
void ClearToScreenEnd(int16_t IncludeBelow, uint8_t Attribute);
/// Waits Units delay units (one forty-fourth of a timer tick each); 0 returns at once.
void Delay(uint16_t Units);

/// Blanks rows 1 to 24 in the current colours and homes the cursor.
void ClearScreen();
/// Sets the current colours of cursor-based output.
void SetColours(int16_t Foreground, int16_t Background);
/// A value of Locate meaning "keep as it is".
constexpr int16_t Omitted = -32768;
/// Moves the cursor and shows (1) or hides (0) it; Omitted keeps that part unchanged.
void Locate(int16_t Row, int16_t Column, int16_t CursorShown);
/// Writes Line at the cursor in the current colours; the cursor ends after it.
void PrintAtCursor(ByteView Line);
/// The attribute byte of a cell, 1-based.
uint8_t AttributeAt(int16_t Row, int16_t Column);
/// Rings the console bell.
void Beep();

/// Line centred in a field of Width blanks (the extra blank on the right), or its first
/// Width bytes when it does not fit.
template <uint32_t Capacity>
void CentreText(ByteView Line, uint32_t Width, Text<Capacity>& Centred) {
  Clear(Centred);
  if (Line.Length < Width) {
    const uint32_t Before = (Width - Line.Length) / 2;
    for (uint32_t Index = 0; Index < Width; ++Index) {
      Append(Centred, ' ');
    }
    for (uint32_t Index = 0; Index < Line.Length && Before + Index < Centred.Length; ++Index) {
      Centred.Bytes[Before + Index] = Line.Data[Index];
    }
  } else {
    Append(Centred, ByteView{Line.Data, Width});
  }
}
