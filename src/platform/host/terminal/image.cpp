// Taking a picture of the emulated screen for the display.
#include "platform/host/terminal/image.h"

#include <algorithm>

#include "platform/host/pc/machine.h"
#include "platform/pc.h"

namespace host {

namespace {

constexpr std::uint32_t BiosDataLinear = BiosDataArea::Segment * 16U;

std::uint16_t WordAt(const std::uint8_t* Bytes, std::uint16_t Field) {
  return static_cast<std::uint16_t>(Bytes[Field] | (Bytes[Field + 1] << 8));
}

}  // namespace

void TakeScreenImage(ScreenImage& Image) {
  // The fields read lie within the first 100h bytes of the BIOS data area.
  std::uint8_t Bios[0x100];
  CopyMemory(BiosDataLinear, Bios, sizeof Bios);
  const std::uint8_t Mode = Bios[BiosDataArea::VideoMode];
  const std::uint32_t Segment = Mode == 7 ? MonoVideoSegment : ColourVideoSegment;
  const std::uint16_t PageOffset = WordAt(Bios, BiosDataArea::PageOffset);

  // The page lies within the video segment: an offset past FFFFh wraps to its start.
  const auto Total = static_cast<std::uint32_t>(Image.Cells.size());
  const std::uint32_t First = std::min<std::uint32_t>(Total, 0x10000U - PageOffset);
  CopyMemory(Segment * 16U + PageOffset, Image.Cells.data(), First);
  if (First < Total) {
    CopyMemory(Segment * 16U, Image.Cells.data() + First, Total - First);
  }

  const std::uint8_t Page = Bios[BiosDataArea::ActivePage] & 7;
  const std::uint16_t Position =
      WordAt(Bios, static_cast<std::uint16_t>(BiosDataArea::CursorPosition + 2 * Page));
  const std::uint16_t Shape = WordAt(Bios, BiosDataArea::CursorShape);
  Image.CursorRow = HighByte(Position);
  Image.CursorColumn = LowByte(Position);
  Image.CursorShown = (HighByte(Shape) & 0x20) == 0 && Image.CursorRow < ScreenRows &&
                      Image.CursorColumn < ScreenColumns;
}

}  // namespace host
