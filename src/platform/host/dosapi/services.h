// The host's emulated DOS: the drive table that maps letters to host folders, DOS paths,
// the open files, the extended error, and the INT 21h and INT 2Fh services. Host-only.
#pragma once

#include <cstdint>
#include <functional>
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
  /// False for a CD-ROM drive without a disc: served by the CD-ROM extension, yet every access
  /// fails with drive not ready, as for DriveKind::NoMedium.
  bool HasMedium = true;
};

struct DosOptions {
  std::vector<DriveMapping> Drives;
  /// The environment the program sees. Empty optional: the process environment.
  std::optional<std::map<std::string, std::string>> Environment;
  /// The working folder, which relative host paths start from; it is held open from StartDos
  /// on, so that it is never looked up by name again. Empty: the process's current folder.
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

/// Test fault: after Bytes more bytes have been added to files whose host name ends with
/// NameSuffix (any file when empty), every write that would make such a file longer comes out
/// short, as on a full disk. Overwriting bytes a file already has still works, as it does on
/// a full disk. StartDos clears it too.
void InjectDiskFull(std::string NameSuffix, std::uint64_t Bytes);

/// Test fault on the program's file changes (creates, writes, truncations, commits and
/// deletes), counted from 1 since StartDos, ClearInjectedFaults or the injection. At change
/// number Step: Kill ends the process before it (SIGKILL, as a crash); TornKill does the
/// same, but a write first puts down half its bytes. At changes Step to Step + Count - 1:
/// Signal raises Signal and waits until it is taken, then the change goes on; Fail makes
/// the change fail with Code, doing nothing.
struct FileStepFault {
  enum class Effect { Kill, TornKill, Signal, Fail };
  Effect What = Effect::Kill;
  std::uint32_t Step = 1;
  std::uint32_t Count = 1;
  int Signal = 0;
  std::uint16_t Code = 31;  // general failure
};
void InjectFileStepFault(const FileStepFault& Fault);
/// File changes counted since StartDos, ClearInjectedFaults or the last injection.
std::uint32_t FileStepsTaken();
/// Clears both faults and the count of file changes.
void ClearInjectedFaults();

/// The lines that ReportFileError kept (each "kalmex: reason: path", without a line end),
/// in order, handed over once; main shows them when the screen is given back.
std::vector<std::string> TakeErrorLines();

/// Drive table from the text of /proc/self/mountinfo; IsFolder tells which mount points are
/// folders (a file bind-mounted over a file is no drive).
std::vector<DriveMapping> DriveTableFromMountInfo(
    std::string_view MountInfo, const std::function<bool(const std::string&)>& IsFolder);

/// The one mapping from a host errno to a DOS error code. FolderExists tells, for ENOENT,
/// whether the folder of the file is there (file not found) or not (path not found).
std::uint16_t DosCodeForErrno(int Errno, bool FolderExists);

/// The extended error that INT 21h AX=5900h reports: code, class, suggested action, locus.
struct ExtendedError {
  std::uint16_t Code = 0;
  std::uint8_t Class = 0;
  std::uint8_t Action = 0;
  std::uint8_t Locus = 0;
};
/// The extended error of the last failed call (all 0 before any failure).
ExtendedError LastExtendedError();
/// Records a failed call's code as the extended error, with its class, action and locus.
void RecordDosError(std::uint16_t Code);

/// The get-disk-free-space figures of a file system of TotalBytes with FreeBytes free:
/// 512-byte sectors, the smallest power-of-two cluster of 1 to 64 sectors that keeps the
/// total within 65,535 clusters (else 64 sectors and 65,535 clusters), free in whole clusters.
DiskGeometry GeometryFromHostSizes(std::uint64_t TotalBytes, std::uint64_t FreeBytes);

/// Get disk free space for a drive number (0 = current drive C:, 1 = A:, ...): 0 and the
/// figures, or InvalidDrive (no such drive, A:, B:) or DriveNotReady (no medium).
std::uint16_t GetDiskFreeSpace(std::uint8_t DriveNumber, DiskGeometry& Figures);

/// The CD-ROM drives of the table: how many, and the first one's number from 0 = A.
struct CdRomDrives {
  std::uint16_t Count = 0;
  std::uint16_t First = 0;
};
CdRomDrives FindCdRomDrives();

}  // namespace host
