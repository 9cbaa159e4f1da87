// The active page of the video buffer as the direct operations address it: its cells, their
// far addresses, and the writes that wait for a horizontal retrace on a CGA.
#pragma once

#include <stdint.h>

#include "platform/pc.h"
#include "screen/screen.h"

/// The video BIOS interrupt, the monochrome text mode and the colour adapter's status port.
constexpr uint8_t VideoInterrupt = 0x10;
constexpr uint8_t MonochromeMode = 7;
constexpr uint16_t ColourStatusPort = 0x3DA;

/// The video state with the active page's offset and its number of cells (Rows x Columns).
struct VideoPage {
  VideoState Video;
  uint16_t Offset = 0;
  uint32_t Cells = 0;
};

/// Takes the video state and the active page afresh.
VideoPage ReadVideoPage();

/// The far address of the character byte of the 0-based cell Index of the page.
FarPtr CellAddress(const VideoPage& Page, uint32_t Index);

/// Waits until bit 0 of the CRT status port reads 0 and then 1: the start of a retrace.
void WaitForRetrace(uint16_t StatusPort);

/// Writes a character and attribute into a cell, after a retrace with interrupts disabled
/// when the page asks for snow-safe writes.
void WriteCell(const VideoPage& Page, uint32_t Index, uint8_t Character, uint8_t Attribute);
/// Writes the character byte of a cell only, snow-safe as WriteCell.
void WriteCharacter(const VideoPage& Page, uint32_t Index, uint8_t Character);
