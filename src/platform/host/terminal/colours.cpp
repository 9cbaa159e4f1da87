// The attribute byte's colours on terminals of every depth.
#include "platform/host/terminal/colours.h"

#include <cstdlib>

namespace host {

namespace {

// Curses colour n is red for bit 0 and blue for bit 2; the CGA's is the other way round.
constexpr int CgaToCurses[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The six levels of each primary in the xterm-256 colour cube (indices 16-231).
constexpr int CubeLevels[6] = {0, 95, 135, 175, 215, 255};

int Square(int Value) {
  return Value * Value;
}

int DistanceSquared(int Red, int Green, int Blue, int OtherRed, int OtherGreen, int OtherBlue) {
  return Square(Red - OtherRed) + Square(Green - OtherGreen) + Square(Blue - OtherBlue);
}

int NearestCubeLevel(int Value) {
  int Best = 0;
  for (int Level = 1; Level < 6; ++Level) {
    if (Square(CubeLevels[Level] - Value) < Square(CubeLevels[Best] - Value)) {
      Best = Level;
    }
  }
  return Best;
}

}  // namespace

const std::uint32_t CgaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

ColourDepth DepthForColours(int Colours) {
  if (Colours >= 256) {
    return ColourDepth::Xterm256;
  }
  if (Colours >= 16) {
    return ColourDepth::Sixteen;
  }
  if (Colours >= 8) {
    return ColourDepth::Eight;
  }
  return ColourDepth::None;
}

ColourDepth ChooseColourDepth(int Colours) {
  const char* NoColour = std::getenv("NO_COLOR");
  if (NoColour != nullptr && *NoColour != '\0') {
    return ColourDepth::None;
  }
  return DepthForColours(Colours);
}

int NearestXterm256(std::uint32_t Rgb) {
  const int Red = static_cast<int>((Rgb >> 16) & 0xFF);
  const int Green = static_cast<int>((Rgb >> 8) & 0xFF);
  const int Blue = static_cast<int>(Rgb & 0xFF);
  // The nearest point of the cube is the nearest level on each axis.
  const int R = NearestCubeLevel(Red);
  const int G = NearestCubeLevel(Green);
  const int B = NearestCubeLevel(Blue);
  int Best = 16 + 36 * R + 6 * G + B;
  int BestDistance = DistanceSquared(Red, Green, Blue, CubeLevels[R], CubeLevels[G], CubeLevels[B]);
  // The grey ramp, indices 232-255: 8, 18, ..., 238.
  for (int Step = 0; Step < 24; ++Step) {
    const int Grey = 8 + 10 * Step;
    const int Distance = DistanceSquared(Red, Green, Blue, Grey, Grey, Grey);
    if (Distance < BestDistance) {
      BestDistance = Distance;
      Best = 232 + Step;
    }
  }
  return Best;
}

int CursesColour(int CgaColour, ColourDepth Depth) {
  const int Colour = CgaColour & 15;
  switch (Depth) {
    case ColourDepth::Xterm256:
      return NearestXterm256(CgaPalette[Colour]);
    case ColourDepth::Sixteen:
      return CgaToCurses[Colour & 7] + (Colour & 8);
    case ColourDepth::Eight:
      return CgaToCurses[Colour & 7];
    case ColourDepth::None:
      break;
  }
  return -1;
}

CellLook LookOfAttribute(std::uint8_t Attribute, ColourDepth Depth) {
  const int Foreground = Attribute & 0x0F;
  const int Background = (Attribute >> 4) & 0x07;
  CellLook Look;
  Look.Blink = (Attribute & 0x80) != 0;
  if (Depth == ColourDepth::None) {
    // Light text on dark is plain; anything on a coloured background shows reversed.
    Look.Bold = (Foreground & 8) != 0;
    Look.Reverse = Background != 0;
    return Look;
  }
  Look.Foreground = CursesColour(Foreground, Depth);
  Look.Background = CursesColour(Background, Depth);
  Look.Bold = Depth == ColourDepth::Eight && (Foreground & 8) != 0;
  return Look;
}

}  // namespace host
