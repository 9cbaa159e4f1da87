// The host's emulated DOS: the drive table that maps letters to host folders, DOS paths,
// the open files, the extended error, and the INT 21h and INT 2Fh services. Host-only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Registers;

namespace host {

enum class DriveKind { FixedDisk, CdRom, NoMedium };

/// The four figures that get-disk-free-space reports for a drive.
struct DiskGeometry {
  std::uint16_t BytesPerSector = 512;
  std::uint16_t SectorsPerCluster = 1;
  std::uint16_t TotalClusters = 0;
  std::uint16_t FreeClusters = 0;
};

struct DriveMapping {
  char Letter = 'C';  // upper case, C to Z
  std::string HostPath;
  DriveKind Kind = DriveKind::FixedDisk;
  std::optional<DiskGeometry> Geometry;
};

struct DosOptions {
  std::vector<DriveMapping> Drives;
  /// The environment the program sees. Empty optional: the process environment.
  std::optional<std::map<std::string, std::string>> Environment;
  /// The folder that relative host paths start from. Empty: the process's current folder.
  std::string CurrentDir;
};

/// Parses a KALMEX_DRIVES value; on a fault gives false and one line naming the entry.
bool ParseDriveTable(std::string_view Value, std::vector<DriveMapping>& Drives, std::string& Error);
/// The drive table of the host's own mounts: C: at "/", then D:, E:, ... in mount order.
std::vector<DriveMapping> HostDriveTable();

/// Installs the emulated DOS (closing whatever an earlier one left open).
void StartDos(const DosOptions& Options);
/// Closes every open file and uninstalls. Safe to call when not started.
void StopDos();

/// INT 21h and INT 2Fh register services.
void DosInterrupt(Registers& Regs);
void MultiplexInterrupt(Registers& Regs);

/// The host path that a DOS path resolves to (for tests and messages); empty when it has none.
std::string ResolveDosPath(std::string_view DosPath);

/// Test fault: after Bytes more bytes have been written to files whose host name ends with
/// NameSuffix (any file when empty), every write comes out short, as on a full disk.
void InjectDiskFull(std::string NameSuffix, std::uint64_t Bytes);
void ClearInjectedFaults();

}  // namespace host
