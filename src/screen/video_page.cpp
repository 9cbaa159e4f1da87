// Reading the video state and writing single cells into the active page.
#include "screen/video_page.h"

namespace {

constexpr uint16_t MonoStatusPort = 0x3BA;
constexpr uint8_t MonoColumns = 80;
constexpr uint8_t MonoRows = 25;
// Preset into DL before asking for the font information, so that a BIOS without that
// service leaves 25 rows.
constexpr uint8_t PresetLastRow = 24;
// BL preset for the EGA information request; a BIOS that does not know it leaves it.
constexpr uint8_t NoEgaAnswer = 0x10;

// Runs a snow-safe write: the retrace wait and the write with interrupts disabled.
void BeginWrite(const VideoPage& Page) {
  if (Page.Video.SnowCheck) {
    DisableInterrupts();
    WaitForRetrace(Page.Video.StatusPort);
  }
}

void EndWrite(const VideoPage& Page) {
  if (Page.Video.SnowCheck) {
    EnableInterrupts();
  }
}

}  // namespace

VideoState ReadVideoState() {
  VideoState Video;
  Registers Regs;
  Regs.AX = 0x0F00;
  Intr(VideoInterrupt, Regs);
  if (LowByte(Regs.AX) == MonochromeMode) {
    Video.Segment = MonoVideoSegment;
    Video.StatusPort = MonoStatusPort;
    Video.Mode = MonochromeMode;
    Video.Columns = MonoColumns;
    Video.Rows = MonoRows;
    Video.Page = 0;
    Video.SnowCheck = false;
    return Video;
  }
  Video.Segment = ColourVideoSegment;
  Video.StatusPort = ColourStatusPort;
  Video.Mode = LowByte(Regs.AX);
  Video.Columns = HighByte(Regs.AX);
  Video.Page = HighByte(Regs.BX);

  Registers Font;
  Font.AX = 0x1130;
  Font.BX = 0;
  Font.DX = PresetLastRow;
  Intr(VideoInterrupt, Font);
  Video.Rows = static_cast<uint8_t>(1 + LowByte(Font.DX));

  Registers Ega;
  Ega.AX = 0x1200;
  Ega.BX = NoEgaAnswer;
  Intr(VideoInterrupt, Ega);
  Video.SnowCheck = LowByte(Ega.BX) == NoEgaAnswer;
  return Video;
}

VideoPage ReadVideoPage() {
  VideoPage Page;
  Page.Video = ReadVideoState();
  Page.Offset = PeekWord(BiosData(BiosDataArea::PageOffset));
  Page.Cells = static_cast<uint32_t>(Page.Video.Rows) * Page.Video.Columns;
  return Page;
}

FarPtr CellAddress(const VideoPage& Page, uint32_t Index) {
  return OffsetBy(FarPtr{Page.Video.Segment, Page.Offset}, static_cast<uint16_t>(Index * 2));
}

void WaitForRetrace(uint16_t StatusPort) {
  while ((PortIn(StatusPort) & 1) != 0) {
  }
  while ((PortIn(StatusPort) & 1) == 0) {
  }
}

void WriteCell(const VideoPage& Page, uint32_t Index, uint8_t Character, uint8_t Attribute) {
  BeginWrite(Page);
  PokeWord(CellAddress(Page, Index), MakeWord(Attribute, Character));
  EndWrite(Page);
}

void WriteCharacter(const VideoPage& Page, uint32_t Index, uint8_t Character) {
  BeginWrite(Page);
  PokeByte(CellAddress(Page, Index), Character);
  EndWrite(Page);
}
