// The emulated DOS's life (start and stop) and its INT 21h and INT 2Fh register services,
// each a thin case over the plain functions that do the work.
#include "platform/host/dosapi/services.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>

#include "platform/dosfile.h"
#include "platform/host/dosapi/state.h"
#include "platform/host/pc/machine.h"
#include "platform/pc.h"

namespace host {

namespace dos_state {

DosState& State() {
  static DosState Dos;
  return Dos;
}

std::unique_lock<std::mutex> DosLockGuard() {
  static std::mutex Mutex;
  return std::unique_lock<std::mutex>(Mutex);
}

}  // namespace dos_state

namespace {

constexpr std::uint16_t ZeroFlag = 0x0040;

// A close may ask the file's file system (a FUSE flush), so it is made where it can be left
// behind: within the deadline, or without waiting at all on a drive that has stopped
// answering.
void CloseAllFiles(dos_state::DosState& State) {
  for (dos_state::OpenFile& File : State.Files) {
    if (File.Descriptor >= 0) {
      const int Descriptor = File.Descriptor;
      const auto Close = [Descriptor] { return close(Descriptor); };
      if (dos_state::Unreachable(State, File)) {
        StartHostCall<int>(File.HostPath, Close);
      } else {
        int Ignored = 0;
        CallWithDeadline<int>(File.HostPath, State.Options.DriveDeadline, Close, Ignored);
      }
    }
    File = dos_state::OpenFile{};
  }
}

// Direct console I/O: DL = FFh asks for a key (there never is one), else DL is written out;
// only the bell has an effect.
void DirectConsoleIo(Registers& Regs) {
  const std::uint8_t Character = LowByte(Regs.DX);
  if (Character == 0xFF) {
    SetLowByte(Regs.AX, 0);
    Regs.Flags |= ZeroFlag;
    return;
  }
  if (Character == 0x07) {
    RingBell();
  }
  SetLowByte(Regs.AX, Character);
}

void GetDate(Registers& Regs) {
  const LocalDateTime Now = CurrentDateTime();
  Regs.CX = static_cast<std::uint16_t>(Now.Year);
  Regs.DX = MakeWord(static_cast<std::uint8_t>(Now.Month), static_cast<std::uint8_t>(Now.Day));
  SetLowByte(Regs.AX, static_cast<std::uint8_t>(Now.Weekday));
}

void GetTime(Registers& Regs) {
  const LocalDateTime Now = CurrentDateTime();
  Regs.CX = MakeWord(static_cast<std::uint8_t>(Now.Hour), static_cast<std::uint8_t>(Now.Minute));
  Regs.DX =
      MakeWord(static_cast<std::uint8_t>(Now.Second), static_cast<std::uint8_t>(Now.Hundredths));
}

// AX = sectors per cluster, BX = free clusters, CX = bytes per sector, DX = total clusters;
// AX = FFFFh and nothing else changed for a drive that is not there or holds no medium.
void GetDiskFree(Registers& Regs) {
  DiskGeometry Figures;
  if (GetDiskFreeSpace(LowByte(Regs.DX), Figures) != DosError::None) {
    Regs.AX = 0xFFFF;
    return;
  }
  // Every figure fits a word: GetDiskFreeSpace keeps them within 65,535.
  Regs.AX = static_cast<std::uint16_t>(Figures.SectorsPerCluster);
  Regs.BX = static_cast<std::uint16_t>(Figures.FreeClusters);
  Regs.CX = static_cast<std::uint16_t>(Figures.BytesPerSector);
  Regs.DX = static_cast<std::uint16_t>(Figures.TotalClusters);
}

// DS:DX the ASCIIZ root path ("C:\"), ES:DI a buffer of CX bytes: CF clear and the buffer
// filled (size, version 0, then dwords: sectors per cluster, bytes per sector, free and total
// clusters, free and total sectors, free and total allocation units, 8 reserved bytes), or
// CF set and AX the error. A DOS without the call only sets AL = 0.
void GetExtendedFree(Registers& Regs) {
  constexpr std::uint16_t StructureBytes = 0x2C;
  constexpr std::uint16_t BadLength = 24;  // the DOS error for a buffer that is too short
  constexpr std::size_t LongestPath = 128;
  std::string RootPath;
  for (FarPtr At{Regs.DS, Regs.DX}; RootPath.size() < LongestPath; At = OffsetBy(At, 1)) {
    const std::uint8_t Byte = PeekByte(At);
    if (Byte == 0) {
      break;
    }
    RootPath.push_back(static_cast<char>(Byte));
  }
  DiskGeometry Figures;
  std::uint16_t Error = GetExtendedFreeSpace(RootPath, Figures);
  if (Error == DosError::InvalidFunction) {
    SetLowByte(Regs.AX, 0);
    return;
  }
  if (Error == DosError::None && Regs.CX < StructureBytes) {
    Error = BadLength;
    RecordDosError(Error);
  }
  if (Error != DosError::None) {
    Regs.AX = Error;
    Regs.Flags |= CarryFlag;
    return;
  }
  const auto Sectors = [&](std::uint32_t Clusters) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{Clusters} * Figures.SectorsPerCluster, 0xFFFFFFFF));
  };
  const std::uint32_t Fields[] = {Figures.SectorsPerCluster,
                                  Figures.BytesPerSector,
                                  Figures.FreeClusters,
                                  Figures.TotalClusters,
                                  Sectors(Figures.FreeClusters),
                                  Sectors(Figures.TotalClusters),
                                  Figures.FreeClusters,
                                  Figures.TotalClusters,
                                  0,
                                  0};
  const FarPtr Structure{Regs.ES, Regs.DI};
  PokeWord(Structure, StructureBytes);
  PokeWord(OffsetBy(Structure, 2), 0);
  FarPtr At = OffsetBy(Structure, 4);
  for (const std::uint32_t Field : Fields) {
    PokeDword(At, Field);
    At = OffsetBy(At, 4);
  }
  Regs.Flags &= static_cast<std::uint16_t>(~CarryFlag);
}

// AL = 00h, BL the drive number, DS:DX an info block: CF clear and the block filled (info
// level 0, the serial dword, the volume label and the file system type, blank-padded), or
// CF set and AX the error. A drive of made-up figures answers as DOSBox does, which lacks
// the call: CF set and AX as it was.
void GetSerialNumber(Registers& Regs) {
  std::uint32_t Serial = 0;
  const std::uint16_t Error = GetDiskSerial(LowByte(Regs.BX), Serial);
  if (Error != DosError::None) {
    if (Error != DosError::InvalidFunction) {
      Regs.AX = Error;
    }
    Regs.Flags |= CarryFlag;
    return;
  }
  const FarPtr Block{Regs.DS, Regs.DX};
  PokeWord(Block, 0);
  PokeDword(OffsetBy(Block, 2), Serial);
  const char* Names = "NO NAME    FAT32   ";
  for (std::uint16_t Index = 0; Names[Index] != '\0'; ++Index) {
    PokeByte(OffsetBy(Block, static_cast<std::uint16_t>(6 + Index)),
             static_cast<std::uint8_t>(Names[Index]));
  }
  Regs.Flags &= static_cast<std::uint16_t>(~CarryFlag);
}

void GetExtendedError(Registers& Regs) {
  const ExtendedError Last = LastExtendedError();
  Regs.AX = Last.Code;
  Regs.BX = MakeWord(Last.Class, Last.Action);
  SetHighByte(Regs.CX, Last.Locus);
}

}  // namespace

void StartDos(const DosOptions& Options) {
  auto Guard = dos_state::DosLockGuard();
  dos_state::DosState& State = dos_state::State();
  CloseAllFiles(State);
  State.Options = Options;
  for (DriveMapping& Drive : State.Options.Drives) {
    if (Drive.Letter >= 'a' && Drive.Letter <= 'z') {
      Drive.Letter = static_cast<char>(Drive.Letter - 32);
    }
  }
  State.LastError = ExtendedError{};
  dos_state::ClearFileFaults(State);
  State.ErrorLines.clear();
  dos_state::OpenWorkingFolder(State);
  InstallInterruptService(0x21, DosInterrupt);
  InstallInterruptService(0x2F, MultiplexInterrupt);
  // A write beyond the file-size limit must come back as EFBIG (a full disk), not kill us.
  std::signal(SIGXFSZ, SIG_IGN);
}

void StopDos() {
  auto Guard = dos_state::DosLockGuard();
  dos_state::DosState& State = dos_state::State();
  CloseAllFiles(State);
  dos_state::CloseWorkingFolder(State);
  State = dos_state::DosState{};
  InstallInterruptService(0x21, nullptr);
  InstallInterruptService(0x2F, nullptr);
}

void DosInterrupt(Registers& Regs) {
  switch (HighByte(Regs.AX)) {
    case 0x06:  // Direct console I/O
      DirectConsoleIo(Regs);
      break;
    case 0x2A:  // Get date
      GetDate(Regs);
      break;
    case 0x2C:  // Get time
      GetTime(Regs);
      break;
    case 0x36:  // Get disk free space
      GetDiskFree(Regs);
      break;
    case 0x59:  // Get extended error information
      GetExtendedError(Regs);
      break;
    case 0x69:  // Get disk serial number: only AL = 00h
      if (LowByte(Regs.AX) == 0x00) {
        GetSerialNumber(Regs);
        break;
      }
      RecordDosError(DosError::InvalidFunction);
      Regs.AX = DosError::InvalidFunction;
      Regs.Flags |= CarryFlag;
      break;
    case 0x73:  // Drive services of DOS 7: only AL = 03h, get extended free space
      if (LowByte(Regs.AX) == 0x03) {
        GetExtendedFree(Regs);
        break;
      }
      [[fallthrough]];
    default:  // Any other function is not served
      RecordDosError(DosError::InvalidFunction);
      Regs.AX = DosError::InvalidFunction;
      Regs.Flags |= CarryFlag;
      break;
  }
}

void MultiplexInterrupt(Registers& Regs) {
  switch (Regs.AX) {
    case 0x1500: {  // CD-ROM extension installation check
      const CdRomDrives CdRoms = FindCdRomDrives();
      if (CdRoms.Count > 0) {
        Regs.BX = CdRoms.Count;
        Regs.CX = CdRoms.First;
      }
      break;
    }
    default:  // No other multiplex service is installed: everything comes back unchanged
      break;
  }
}

}  // namespace host
