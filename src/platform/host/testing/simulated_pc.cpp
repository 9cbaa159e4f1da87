// The simulated PC of the tests: the emulated PC on virtual time with its own DOS, and the
// screen read back from the active page of the current video mode.
#include "platform/host/testing/simulated_pc.h"

#include "platform/host/pc/bios.h"
#include "platform/pc.h"

namespace host {
namespace {

// Tested against the high byte of the cursor shape word, the start line; when set, the cursor is
// hidden whatever its lines.
constexpr uint8_t HiddenCursorBit = 0x20;

// Read afresh on each call, so a change of video mode takes effect at once.
uint8_t Columns() {
  return LowByte(PeekWord(BiosData(BiosDataArea::Columns)));
}

// The cell of a 1-based row and column on the active page.
FarPtr Cell(int Row, int Column) {
  // With 80 columns, row 2 and column 3 give index 82, which is byte 164 of the page, as a cell
  // takes two bytes.
  const uint32_t Index =
      static_cast<uint32_t>(Row - 1) * Columns() + static_cast<uint32_t>(Column - 1);
  const uint16_t Page = PeekWord(BiosData(BiosDataArea::PageOffset));
  return FarPtr{VideoSegment(), static_cast<uint16_t>(Page + Index * 2)};
}

}  // namespace

// The object has no fields: all state lies in the platform behind it, hence one at a time. The PC
// starts before the DOS, and the destructor stops them in reverse.
SimulatedPc::SimulatedPc(const SimulatedPcOptions& Options) {
  PcOptions Pc;
  Pc.VideoAdapter = Options.VideoAdapter;
  Pc.Time = TimeSource::Virtual;
  Pc.VirtualStart = Options.Start;
  StartPc(Pc);
  DosOptions Dos;
  Dos.Drives = Options.Drives;
  Dos.Environment = Options.Environment;
  Dos.CurrentDir = Options.CurrentDir;
  Dos.ExtendedFreeSpace = Options.ExtendedFreeSpace;
  Dos.DriveDeadline = Options.DriveDeadline;
  StartDos(Dos);
}

SimulatedPc::~SimulatedPc() {
  StopDos();
  StopPc();
}

std::uint8_t SimulatedPc::CharAt(int Row, int Column) const {
  return PeekByte(Cell(Row, Column));
}

std::uint8_t SimulatedPc::AttrAt(int Row, int Column) const {
  // The attribute byte follows its character.
  return PeekByte(OffsetBy(Cell(Row, Column), 1));
}

std::string SimulatedPc::RowText(int Row) const {
  return TextAt(Row, 1, Columns());
}

// Nothing stops at the row's end: with 80 columns, two characters from column 80 take in the first
// cell of the next row.
std::string SimulatedPc::TextAt(int Row, int Column, int Length) const {
  std::string Text;
  for (int Index = 0; Index < Length; ++Index) {
    Text.push_back(static_cast<char>(CharAt(Row, Column + Index)));
  }
  return Text;
}

int SimulatedPc::CursorRow() const {
  // A word of 0A05h gives row 11 and column 6. The cell reads follow the active page, but this
  // stays on page 0.
  return HighByte(PeekWord(BiosData(BiosDataArea::CursorPosition))) + 1;
}

int SimulatedPc::CursorColumn() const {
  return LowByte(PeekWord(BiosData(BiosDataArea::CursorPosition))) + 1;
}

bool SimulatedPc::CursorShown() const {
  // A shape of 0607h counts as shown, 2607h as hidden.
  return (HighByte(PeekWord(BiosData(BiosDataArea::CursorShape))) & HiddenCursorBit) == 0;
}

void SimulatedPc::Tick(std::uint32_t Count) {
  DeliverTicks(Count);
}

std::uint32_t SimulatedPc::TickCount() const {
  return PeekDword(BiosData(BiosDataArea::TickCount));
}

void SimulatedPc::SetTickCount(std::uint32_t Ticks) {
  // Pokes the count in place instead of going through DeliverTicks.
  PokeDword(BiosData(BiosDataArea::TickCount), Ticks);
}

std::uint64_t SimulatedPc::DelayUnitsWaited() const {
  return VirtualDelayUnitsWaited();
}

void SimulatedPc::OnWait(std::function<void(std::uint32_t Units)> Observer) {
  SetWaitObserver(std::move(Observer));
}

void SimulatedPc::OnVideoBios(std::function<void(const Registers& Regs)> Observer) {
  SetVideoBiosObserver(std::move(Observer));
}

std::uint32_t SimulatedPc::Bells() const {
  return BellCount();
}

}  // namespace host
