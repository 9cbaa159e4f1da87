// DOS drive services: the readiness probe, the total and free bytes from the extended
// free-space call (or get disk free space on a DOS without it), and the CD-ROM installation
// check. Byte counts are unsigned 64-bit, so that the figures of any disk are exact.
#include "dos/drives.h"

#include "platform/dosfile.h"

namespace {

constexpr uint8_t DosServices = 0x21;
constexpr uint8_t Multiplex = 0x2F;
constexpr uint16_t GetDiskFreeSpace = 0x3600;
constexpr uint16_t GetExtendedError = 0x5900;
constexpr uint16_t GetExtendedFreeSpace = 0x7303;
/// What a DOS without the extended free-space call leaves in AX (AL = 0).
constexpr uint16_t ExtendedFreeSpaceMissing = 0x7300;

/// The interrupt buffer holds the root path ("C:\" and a NUL) at its start and the
/// structure that the extended call fills after it: size, version, then dword figures.
constexpr uint16_t StructureAt = 4;
constexpr uint16_t StructureBytes = 0x2C;
constexpr uint16_t SectorsPerClusterAt = 4;
constexpr uint16_t BytesPerSectorAt = 8;
constexpr uint16_t FreeClustersAt = 12;
constexpr uint16_t TotalClustersAt = 16;
static_assert(StructureAt + StructureBytes <= InterruptBufferBytes, "the buffer holds both");

/// The highest extended error code that still means the drive answers.
constexpr int16_t HighestReadyError = DosError::FileNotFound;

constexpr uint16_t GetDiskSerial = 0x6900;
/// Where get disk serial number puts the serial in its info block (after the info level).
constexpr uint16_t SerialAt = 2;
constexpr uint16_t SerialBlockBytes = 25;
/// What get disk free space leaves in AX for a drive it cannot measure.
constexpr uint16_t NoFigures = 0xFFFF;

}  // namespace

bool ReadDiskBytes(uint8_t DriveNumber, bool Total, uint64_t& Bytes) {
  // Asks the extended free-space call first; when it gives nothing (a DOS before 7, or a
  // refusal), get disk free space, whose figures are words, read unsigned. The products are
  // 64-bit and exact.
  const FarPtr Path = InterruptBuffer();
  const FarPtr Structure = OffsetBy(Path, StructureAt);
  PokeDword(Path, static_cast<uint32_t>('\\') << 16 | ':' << 8 | ('A' - 1 + DriveNumber));
  PokeDword(Structure, 0);  // size, and the version asked for: 0

  Registers Regs;
  Regs.AX = GetExtendedFreeSpace;
  Regs.DS = Path.Segment;
  Regs.DX = Path.Offset;
  Regs.ES = Structure.Segment;
  Regs.DI = Structure.Offset;
  Regs.CX = StructureBytes;
  Intr(DosServices, Regs);
  if (Regs.AX != ExtendedFreeSpaceMissing && (Regs.Flags & CarryFlag) == 0) {
    const uint32_t Clusters =
        PeekDword(OffsetBy(Structure, Total ? TotalClustersAt : FreeClustersAt));
    Bytes = static_cast<uint64_t>(Clusters) * PeekDword(OffsetBy(Structure, SectorsPerClusterAt)) *
            PeekDword(OffsetBy(Structure, BytesPerSectorAt));
    return true;
  }

  // AX = sectors per cluster, BX = free clusters, CX = bytes per sector, DX = total clusters;
  // a refusal changes only AX, so BX and CX start at 0 and the figure at 0.
  Regs.AX = GetDiskFreeSpace;
  Regs.BX = 0;
  Regs.CX = 0;
  Regs.DX = DriveNumber;
  Intr(DosServices, Regs);
  Bytes = static_cast<uint64_t>(Total ? Regs.DX : Regs.BX) * Regs.AX * Regs.CX;
  return Regs.AX != NoFigures;
}

bool ReadDiskSerial(uint8_t DriveNumber, uint32_t& Serial) {
  const FarPtr Block = InterruptBuffer();
  static_assert(SerialBlockBytes <= InterruptBufferBytes, "the buffer holds the info block");
  Registers Regs;
  Regs.AX = GetDiskSerial;
  Regs.BX = DriveNumber;
  Regs.DS = Block.Segment;
  Regs.DX = Block.Offset;
  Intr(DosServices, Regs);
  if ((Regs.Flags & CarryFlag) == 0) {
    Serial = PeekDword(OffsetBy(Block, SerialAt));
    return true;
  }
  Serial = 0;
  return Regs.AX != DosError::DriveNotReady;
}

bool DriveReady(ByteView Letter) {
  if (Letter.Length == 0) {
    return false;
  }
  Text<16> Probe;
  Append(Probe, Letter.Data[0]);
  Append(Probe, ":\\eztest.tst");

  FileHandle Handle = 0;
  if (DosOpen(View(Probe), OpenAccess::Read, Handle) == DosError::None) {
    // A probe file that happens to exist: the drive answered, and nothing stays open.
    DosClose(Handle);
    return true;
  }
  Registers Regs;
  Regs.AX = GetExtendedError;
  Regs.BX = 0;
  Intr(DosServices, Regs);
  return static_cast<int16_t>(Regs.AX) <= HighestReadyError;
}

uint64_t DiskTotalBytes(ByteView Letter) {
  if (Letter.Length == 0) {
    return 0;
  }
  uint8_t Code = ByteAt(Letter, 0);
  if (Code >= 'a' && Code <= 'z') {
    Code = static_cast<uint8_t>(Code - ('a' - 'A'));
  }
  uint64_t Bytes = 0;
  ReadDiskBytes(static_cast<uint8_t>(Code - 64), true, Bytes);
  return Bytes;
}

uint64_t DiskFreeBytes(uint8_t DriveNumber) {
  uint64_t Bytes = 0;
  ReadDiskBytes(DriveNumber, false, Bytes);
  return Bytes;
}

void CdRomQuery(Registers& Regs) {
  Intr(Multiplex, Regs);
}
