// Test fixture of the screen tests: a simulated PC with a patterned screen, snapshots of
// every cell, and box-drawing texts written in UTF-8 turned into code page 437 bytes.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host/testing/simulated_pc.h"
#include "screen/window.h"

/// Coordinates in failure messages as cells and 256ths.
inline void PrintTo(const Coordinate& Value, std::ostream* Out) {
  *Out << Value.Units / CoordinateUnits << " + " << Value.Units % CoordinateUnits << "/256";
}

namespace screentest {

constexpr int Rows = 25;
constexpr int Columns = 80;

struct Cell {
  std::uint8_t Character = 0;
  std::uint8_t Attribute = 0;
  bool operator==(const Cell&) const = default;
};

using Screen = std::array<std::array<Cell, Columns + 1>, Rows + 1>;  // 1-based

/// The code page 437 bytes of a text of ASCII and box-drawing characters.
std::string Cp437(const std::string& Utf8);

/// Fills every cell of the first page with a pattern of letters and varied attributes.
void FillPattern(std::uint16_t Segment = 0xB800);

/// Every cell of the screen as the simulated PC shows it.
Screen Snapshot(const host::SimulatedPc& Pc);

/// Where the emulated CRT status port stands in its frame of 16 reads (the first two in
/// vertical retrace); reading it takes 18 reads of the port.
int StatusPortPhase(std::uint16_t Port);
/// Status port reads made between two phase readings, modulo the frame of 16.
int StatusReadsBetween(int Before, int After);

/// Every byte of a video segment, to see that nothing was written outside the screen.
std::vector<std::uint8_t> SegmentBytes(std::uint16_t Segment);

/// The coordinate of a real row or column: the greatest one not above it, so that it rounds to
/// the cell the real value rounds to.
Coordinate FromReal(float Value);

/// A window description with these corners and style, every other field as it starts.
Window Describe(float Top, float Left, float Bottom, float Right, std::int16_t Style);

/// Fails for every cell outside the rectangle (1-based, inclusive) that is not as in Before.
void ExpectUnchangedOutside(const host::SimulatedPc& Pc, const Screen& Before, int Top, int Left,
                            int Bottom, int Right);

/// A readable place for failure messages.
std::string Place(int Row, int Column);

class ScreenTest : public ::testing::Test {
 protected:
  explicit ScreenTest(host::Adapter VideoAdapter = host::Adapter::Vga)
      : Pc(Options(VideoAdapter)) {}

  static host::SimulatedPcOptions Options(host::Adapter VideoAdapter) {
    host::SimulatedPcOptions Chosen;
    Chosen.VideoAdapter = VideoAdapter;
    return Chosen;
  }

  host::SimulatedPc Pc;
};

}  // namespace screentest
