// DOS drive services: the readiness probe, the two get-disk-free-space figures and the
// CD-ROM installation check. Byte counts wrap modulo 2^32; the arithmetic is unsigned so
// that the wrap is defined, and only the result is read as signed.
#include "dos/drives.h"

#include "platform/dosfile.h"

namespace {

constexpr uint8_t DosServices = 0x21;
constexpr uint8_t Multiplex = 0x2F;
constexpr uint16_t GetDiskFreeSpace = 0x3600;
constexpr uint16_t GetExtendedError = 0x5900;

/// The highest extended error code that still means the drive answers.
constexpr int16_t HighestReadyError = DosError::FileNotFound;

/// A register word read as a signed word and widened, in the unsigned form of its 32 bits.
constexpr uint32_t SignedWidened(uint16_t Word) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(Word)));
}

}  // namespace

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

int32_t DiskTotalBytes(ByteView Letter) {
  if (Letter.Length == 0) {
    return 0;
  }
  uint8_t Code = ByteAt(Letter, 0);
  if (Code >= 'a' && Code <= 'z') {
    Code = static_cast<uint8_t>(Code - ('a' - 'A'));
  }
  Registers Regs;
  Regs.AX = GetDiskFreeSpace;
  Regs.DX = static_cast<uint16_t>(Code - 64);
  Intr(DosServices, Regs);
  const uint32_t Total =
      static_cast<uint32_t>(Regs.DX) * SignedWidened(Regs.CX) * SignedWidened(Regs.AX);
  return static_cast<int32_t>(Total);
}

int32_t DiskFreeBytes(uint8_t DriveNumber) {
  Registers Regs;
  Regs.AX = GetDiskFreeSpace;
  SetLowByte(Regs.DX, DriveNumber);
  Intr(DosServices, Regs);
  // Cluster size in 32 bits, so that clusters of 64 KB and more are not lost.
  const uint32_t Free = static_cast<uint32_t>(Regs.AX) * static_cast<uint32_t>(Regs.CX) *
                        static_cast<uint32_t>(Regs.BX);
  return static_cast<int32_t>(Free);
}

void CdRomQuery(Registers& Regs) {
  Intr(Multiplex, Regs);
}
