// How a screen cell's attribute byte shows on a terminal: the CGA colours in curses colour
// numbers for terminals of 8, 16 or 256 colours (or none), with bold, blink and reverse. Host-only.
#pragma once

#include <cstdint>

namespace host {

/// The colours a terminal offers, as the display uses them.
enum class ColourDepth { None, Eight, Sixteen, Xterm256 };

/// The depth for a terminal that reports Colours colours (terminfo colors; negative: none).
ColourDepth DepthForColours(int Colours);

/// The depth the display uses on a terminal of Colours colours: None when the environment's
/// NO_COLOR is set and not empty, so that the screen shows as on a monochrome display
/// (bright, normal and reverse only); else DepthForColours.
ColourDepth ChooseColourDepth(int Colours);

/// The CGA palette as 0xRRGGBB, colours 0-15 (6 is brown).
extern const std::uint32_t CgaPalette[16];

/// The index 16-255 of the xterm-256 colour nearest to an 0xRRGGBB colour. The indices 0-15,
/// which users restyle, are never chosen.
int NearestXterm256(std::uint32_t Rgb);

/// The curses colour number of CGA colour 0-15 at a depth (Eight: 0-7, the bright half
/// folded onto the dark one; Sixteen: 0-15; Xterm256: 16-255).
int CursesColour(int CgaColour, ColourDepth Depth);

/// How one attribute byte shows: curses colours (-1 when the terminal has none) and flags.
struct CellLook {
  int Foreground = -1;
  int Background = -1;
  bool Bold = false;
  bool Blink = false;
  bool Reverse = false;
};

/// The look of an attribute byte (bits 0-3 foreground, 4-6 background, 7 blink) at a depth.
CellLook LookOfAttribute(std::uint8_t Attribute, ColourDepth Depth);

}  // namespace host
