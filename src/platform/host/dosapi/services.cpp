// The emulated DOS's life (start and stop) and its INT 21h and INT 2Fh register services,
// each a thin case over the plain functions that do the work.
#include "platform/host/dosapi/services.h"

#include <unistd.h>

#include <csignal>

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

void CloseAllFiles(dos_state::DosState& State) {
  for (dos_state::OpenFile& File : State.Files) {
    if (File.Descriptor >= 0) {
      close(File.Descriptor);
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
  Regs.AX = Figures.SectorsPerCluster;
  Regs.BX = Figures.FreeClusters;
  Regs.CX = Figures.BytesPerSector;
  Regs.DX = Figures.TotalClusters;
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
  State.Fault.reset();
  State.StepFault.reset();
  State.StepsTaken = 0;
  State.ErrorLines.clear();
  dos_state::OpenWorkingFolder(State);
  // A write beyond the file-size limit must come back as EFBIG (a full disk), not kill us.
  std::signal(SIGXFSZ, SIG_IGN);
}

void StopDos() {
  auto Guard = dos_state::DosLockGuard();
  dos_state::DosState& State = dos_state::State();
  CloseAllFiles(State);
  dos_state::CloseWorkingFolder(State);
  State = dos_state::DosState{};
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

void InjectDiskFull(std::string NameSuffix, std::uint64_t Bytes) {
  auto Guard = dos_state::DosLockGuard();
  dos_state::State().Fault = dos_state::DiskFullFault{std::move(NameSuffix), Bytes};
}

void ClearInjectedFaults() {
  auto Guard = dos_state::DosLockGuard();
  dos_state::State().Fault.reset();
  dos_state::State().StepFault.reset();
  dos_state::State().StepsTaken = 0;
}

}  // namespace host
