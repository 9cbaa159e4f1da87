// Disk figures for the two free-space calls (a drive's fixed geometry, or its host file
// system in DOS terms: within words for get disk free space, in dwords for the extended
// call), the volume serial of a drive, and the CD-ROM drives that the CD-ROM extension serves.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>

#include "platform/dosfile.h"
#include "platform/host/dosapi/state.h"

namespace host {

namespace {
constexpr std::uint64_t SectorBytes = 512;
constexpr std::uint64_t MostClusters = 65535;
constexpr std::uint64_t MostSectorsPerCluster = 64;
constexpr std::uint64_t MostDword = 0xFFFFFFFF;

/// Which call asks: get disk free space, whose figures are words, or the extended call.
enum class FreeSpaceCall { Words, Extended };

// The drive of a drive number (0 = current drive C:) that has a medium and answers, or the
// failure of a call on it (invalid drive, drive not ready); the lock is held.
std::uint16_t FindReadyDrive(dos_state::DosState& State, std::uint8_t DriveNumber,
                             const DriveMapping*& Drive) {
  const char Letter = DriveNumber == 0 ? 'C' : static_cast<char>('A' + DriveNumber - 1);
  Drive = DriveNumber > 26 ? nullptr : dos_state::FindDrive(State, Letter);
  if (Drive == nullptr || Letter < 'C') {
    return dos_state::Fail(State, DosError::InvalidDrive);
  }
  if (Drive->Kind == DriveKind::NoMedium || !Drive->HasMedium || !Drive->Answering) {
    return dos_state::Fail(State, DosError::DriveNotReady);
  }
  return DosError::None;
}

// The figures of a drive number (0 = current drive C:) for one of the calls; the lock is held.
std::uint16_t MeasureDrive(dos_state::DosState& State, std::uint8_t DriveNumber, FreeSpaceCall Call,
                           DiskGeometry& Figures) {
  const DriveMapping* Drive = nullptr;
  if (const std::uint16_t Failed = FindReadyDrive(State, DriveNumber, Drive)) {
    return Failed;
  }
  if (Drive->Geometry) {
    Figures = *Drive->Geometry;
    if (Call == FreeSpaceCall::Words) {
      Figures.TotalClusters = std::min<std::uint32_t>(Figures.TotalClusters, MostClusters);
      Figures.FreeClusters = std::min(Figures.FreeClusters, Figures.TotalClusters);
    }
    return DosError::None;
  }
  struct statvfs FileSystem {};
  if (dos_state::StatDriveFileSystem(State, *Drive, FileSystem) != DosError::None) {
    return dos_state::Fail(State, DosError::DriveNotReady);
  }
  if (Call == FreeSpaceCall::Extended) {
    Figures = ExtendedGeometryFromHostSizes(FileSystem.f_blocks, FileSystem.f_bavail,
                                            FileSystem.f_frsize);
  } else {
    Figures = GeometryFromHostSizes(std::uint64_t{FileSystem.f_blocks} * FileSystem.f_frsize,
                                    std::uint64_t{FileSystem.f_bavail} * FileSystem.f_frsize);
  }
  return DosError::None;
}

}  // namespace

DiskGeometry GeometryFromHostSizes(std::uint64_t TotalBytes, std::uint64_t FreeBytes) {
  std::uint64_t SectorsPerCluster = 1;
  while (SectorsPerCluster < MostSectorsPerCluster &&
         TotalBytes / (SectorBytes * SectorsPerCluster) > MostClusters) {
    SectorsPerCluster *= 2;
  }
  const std::uint64_t ClusterBytes = SectorBytes * SectorsPerCluster;
  const std::uint64_t Total = std::min(TotalBytes / ClusterBytes, MostClusters);
  const std::uint64_t Free = std::min(FreeBytes / ClusterBytes, Total);
  return DiskGeometry{static_cast<std::uint32_t>(SectorBytes),
                      static_cast<std::uint32_t>(SectorsPerCluster),
                      static_cast<std::uint32_t>(Total), static_cast<std::uint32_t>(Free)};
}

DiskGeometry ExtendedGeometryFromHostSizes(std::uint64_t Blocks, std::uint64_t AvailableBlocks,
                                           std::uint64_t BlockBytes) {
  std::uint64_t SectorsPerCluster = 1;
  std::uint64_t Total = Blocks;
  std::uint64_t Free = AvailableBlocks;
  if (BlockBytes >= SectorBytes && BlockBytes % SectorBytes == 0) {
    SectorsPerCluster = BlockBytes / SectorBytes;
  } else {
    // Blocks of no whole number of sectors are counted in sectors.
    Total = Blocks * BlockBytes / SectorBytes;
    Free = AvailableBlocks * BlockBytes / SectorBytes;
  }
  Free = std::min(Free, Total);
  while (Total > MostDword) {
    SectorsPerCluster *= 2;
    Total /= 2;
    Free /= 2;
  }
  return DiskGeometry{static_cast<std::uint32_t>(SectorBytes),
                      static_cast<std::uint32_t>(std::min(SectorsPerCluster, MostDword)),
                      static_cast<std::uint32_t>(Total), static_cast<std::uint32_t>(Free)};
}

std::uint16_t GetDiskFreeSpace(std::uint8_t DriveNumber, DiskGeometry& Figures) {
  auto Guard = dos_state::DosLockGuard();
  return MeasureDrive(dos_state::State(), DriveNumber, FreeSpaceCall::Words, Figures);
}

std::uint16_t GetExtendedFreeSpace(std::string_view RootPath, DiskGeometry& Figures) {
  auto Guard = dos_state::DosLockGuard();
  dos_state::DosState& State = dos_state::State();
  if (!State.Options.ExtendedFreeSpace) {
    return DosError::InvalidFunction;
  }
  // The drive is named by its letter and a colon; only the root of a drive is asked about.
  char Letter = RootPath.empty() ? '\0' : RootPath[0];
  if (Letter >= 'a' && Letter <= 'z') {
    Letter = static_cast<char>(Letter - ('a' - 'A'));
  }
  if (RootPath.size() < 2 || RootPath[1] != ':' || Letter < 'A' || Letter > 'Z') {
    return dos_state::Fail(State, DosError::InvalidDrive);
  }
  return MeasureDrive(State, static_cast<std::uint8_t>(Letter - 'A' + 1), FreeSpaceCall::Extended,
                      Figures);
}

std::uint16_t GetDiskSerial(std::uint8_t DriveNumber, std::uint32_t& Serial) {
  auto Guard = dos_state::DosLockGuard();
  dos_state::DosState& State = dos_state::State();
  const DriveMapping* Drive = nullptr;
  if (const std::uint16_t Failed = FindReadyDrive(State, DriveNumber, Drive)) {
    return Failed;
  }
  if (Drive->Geometry) {
    // Made-up figures stand for a disk of no file system: it answers as a DOS without the call.
    return dos_state::Fail(State, DosError::InvalidFunction);
  }
  struct statvfs FileSystem {};
  if (dos_state::StatDriveFileSystem(State, *Drive, FileSystem) != DosError::None) {
    return dos_state::Fail(State, DosError::DriveNotReady);
  }
  std::uint64_t Identity = FileSystem.f_fsid;
  if (Identity == 0) {
    struct Answer {
      bool Done = false;
      struct stat Status {};
    };
    Answer Got;
    const std::string Folder = Drive->HostPath;
    const std::uint16_t Reached = dos_state::CallOnDrive<Answer>(
        State, Drive, Folder,
        [Folder] {
          Answer Result;
          Result.Done = stat(Folder.c_str(), &Result.Status) == 0;
          return Result;
        },
        Got);
    if (Reached != DosError::None || !Got.Done) {
      return dos_state::Fail(State, DosError::DriveNotReady);
    }
    Identity = Got.Status.st_dev;
  }
  Serial = VolumeSerial(Identity, Drive->HostPath);
  return DosError::None;
}

std::uint32_t VolumeSerial(std::uint64_t FileSystemIdentity, std::string_view Folder) {
  // FNV-1a over the identity's eight bytes and the folder's path.
  std::uint32_t Sum = 2166136261U;
  const auto Mix = [&Sum](std::uint8_t Byte) { Sum = (Sum ^ Byte) * 16777619U; };
  for (int Shift = 0; Shift < 64; Shift += 8) {
    Mix(static_cast<std::uint8_t>(FileSystemIdentity >> Shift));
  }
  for (const char Byte : Folder) {
    Mix(static_cast<std::uint8_t>(Byte));
  }
  return Sum;
}

CdRomDrives FindCdRomDrives() {
  auto Guard = dos_state::DosLockGuard();
  CdRomDrives Found;
  char First = 'Z' + 1;
  for (const DriveMapping& Drive : dos_state::State().Options.Drives) {
    if (Drive.Kind == DriveKind::CdRom) {
      ++Found.Count;
      First = std::min(First, Drive.Letter);
    }
  }
  if (Found.Count > 0) {
    Found.First = static_cast<std::uint16_t>(First - 'A');
  }
  return Found;
}

}  // namespace host
