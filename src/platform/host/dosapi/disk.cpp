// Disk figures for get-disk-free-space (a drive's fixed geometry, or its host file system in
// DOS terms) and the CD-ROM drives that the CD-ROM extension serves.
#include <sys/statvfs.h>

#include <algorithm>

#include "platform/dosfile.h"
#include "platform/host/dosapi/state.h"

namespace host {

namespace {
constexpr std::uint64_t SectorBytes = 512;
constexpr std::uint64_t MostClusters = 65535;
constexpr std::uint64_t MostSectorsPerCluster = 64;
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
  return DiskGeometry{static_cast<std::uint16_t>(SectorBytes),
                      static_cast<std::uint16_t>(SectorsPerCluster),
                      static_cast<std::uint16_t>(Total), static_cast<std::uint16_t>(Free)};
}

std::uint16_t GetDiskFreeSpace(std::uint8_t DriveNumber, DiskGeometry& Figures) {
  auto Guard = dos_state::DosLockGuard();
  dos_state::DosState& State = dos_state::State();
  // Drive 0 is the current drive, which is always C:.
  const char Letter = DriveNumber == 0 ? 'C' : static_cast<char>('A' + DriveNumber - 1);
  const DriveMapping* Drive = DriveNumber > 26 ? nullptr : dos_state::FindDrive(State, Letter);
  if (Drive == nullptr || Letter < 'C') {
    return dos_state::Fail(State, DosError::InvalidDrive);
  }
  if (Drive->Kind == DriveKind::NoMedium || !Drive->HasMedium || !Drive->Answering) {
    return dos_state::Fail(State, DosError::DriveNotReady);
  }
  if (Drive->Geometry) {
    Figures = *Drive->Geometry;
    return DosError::None;
  }
  struct statvfs FileSystem {};
  if (dos_state::StatDriveFileSystem(State, *Drive, FileSystem) != DosError::None) {
    return dos_state::Fail(State, DosError::DriveNotReady);
  }
  Figures = GeometryFromHostSizes(std::uint64_t{FileSystem.f_blocks} * FileSystem.f_frsize,
                                  std::uint64_t{FileSystem.f_bavail} * FileSystem.f_frsize);
  return DosError::None;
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
