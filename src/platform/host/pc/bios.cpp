// Power-on of the emulated PC: memory cleared, then the BIOS data area, the video buffer and
// the vector table set as the BIOS of each adapter leaves them.
#include <atomic>

#include "platform/host/pc/bios.h"
#include "platform/host/pc/memory.h"

namespace host {
namespace {

std::atomic<Adapter> Installed{Adapter::Vga};
std::atomic<uint32_t> StatusReads{0};

constexpr uint16_t TextColumns = 80;
constexpr uint16_t TextPageLength = 0x1000;  // 80 x 25 cells of two bytes, rounded up
constexpr uint8_t VgaRowsMinusOne = 24;
constexpr uint16_t VgaCharacterHeight = 16;
constexpr uint16_t ColourCursorShape = 0x0607;  // lines 6 to 7 of an 8-line cell
constexpr uint16_t MonoCursorShape = 0x0B0C;    // lines 11 to 12 of a 14-line cell
constexpr uint8_t TextModeControl = 0x29;       // 80-column text, video on, blink
constexpr uint8_t ColourPalette = 0x30;
constexpr uint16_t BlankCell = 0x0720;         // a space in light grey on black
constexpr uint32_t VideoBufferWords = 0x4000;  // the 32 KB of the adapter's window

// Status port bits: display enable off (horizontal retrace), and vertical retrace.
constexpr uint8_t HorizontalRetrace = 0x01;
constexpr uint8_t VerticalRetrace = 0x08;
constexpr uint32_t ReadsPerFrame = 16;
constexpr uint32_t VerticalRetraceReads = 2;
constexpr uint8_t NoDevice = 0xFF;

}  // namespace

void PowerOnBios(Adapter VideoAdapter) {
  Installed.store(VideoAdapter, std::memory_order_relaxed);
  StatusReads.store(0, std::memory_order_relaxed);
  ClearMemory();

  for (int Number = 0; Number < 256; ++Number) {
    PokeDword(VectorAddress(static_cast<uint8_t>(Number)), PackFarPtr(DefaultInterruptEntry));
  }
  PokeByte(DefaultInterruptEntry, IretOpcode);

  const bool Mono = VideoAdapter == Adapter::Monochrome;
  PokeWord(BiosData(BiosField::Equipment), Mono ? EquipmentMono : EquipmentColour80);
  PokeByte(BiosData(BiosDataArea::VideoMode), Mono ? MonoTextMode : ColourTextMode);
  PokeWord(BiosData(BiosDataArea::Columns), TextColumns);
  PokeWord(BiosData(BiosDataArea::RegenLength), TextPageLength);
  PokeWord(BiosData(BiosDataArea::PageOffset), 0);
  PokeWord(BiosData(BiosDataArea::CursorShape), Mono ? MonoCursorShape : ColourCursorShape);
  PokeByte(BiosData(BiosDataArea::ActivePage), 0);
  PokeWord(BiosData(BiosDataArea::CrtPort), Mono ? MonoCrtPort : ColourCrtPort);
  PokeByte(BiosData(BiosField::ModeControl), TextModeControl);
  PokeByte(BiosData(BiosField::Palette), Mono ? 0 : ColourPalette);
  // Only an EGA or VGA BIOS keeps the rows and the character height.
  if (VideoAdapter == Adapter::Vga) {
    PokeByte(BiosData(BiosDataArea::RowsMinusOne), VgaRowsMinusOne);
    PokeWord(BiosData(BiosField::CharacterHeight), VgaCharacterHeight);
  }

  FillWords(FarPtr{Mono ? MonoVideoSegment : ColourVideoSegment, 0}, BlankCell, VideoBufferWords);
}

Adapter InstalledAdapter() {
  return Installed.load(std::memory_order_relaxed);
}

}  // namespace host

// The adapter's status port goes through its retraces read by read, so that a wait for
// either ends within a few reads; other ports have no device and read FFh.
uint8_t PortIn(uint16_t Port) {
  const bool Mono = host::InstalledAdapter() == host::Adapter::Monochrome;
  if (Port != (Mono ? host::MonoStatusPort : host::ColourStatusPort)) {
    return host::NoDevice;
  }
  const uint32_t Read = host::StatusReads.fetch_add(1, std::memory_order_relaxed);
  uint8_t Status = (Read & 1) != 0 ? host::HorizontalRetrace : 0;
  if (Read % host::ReadsPerFrame < host::VerticalRetraceReads) {
    Status |= host::VerticalRetrace;
  }
  return Status;
}
