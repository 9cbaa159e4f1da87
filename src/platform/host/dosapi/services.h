// The host's emulated DOS: the drive table that maps letters to host folders, DOS paths,
// the open files, the extended error, and the INT 21h and INT 2Fh services. Host-only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/dosapi/deadline.h"
#include "platform/host/pc/machine.h"

struct Registers;

namespace host {

enum class DriveKind { FixedDisk, CdRom, NoMedium };

/// The four figures of a drive that the free-space calls report. A `geometry=` drive keeps
/// bytes per sector and sectors per cluster within a word, and clusters within a dword.
struct DiskGeometry {
  std::uint32_t BytesPerSector = 512;
  std::uint32_t SectorsPerCluster = 1;
  std::uint32_t TotalClusters = 0;
  std::uint32_t FreeClusters = 0;
};

struct DriveMapping {
  char Letter = 'C';  // upper case, C to Z
  std::string HostPath;
  DriveKind Kind = DriveKind::FixedDisk;
  std::optional<DiskGeometry> Geometry;
  /// False for a CD-ROM drive without a disc: served by the CD-ROM extension, yet every access
  /// fails with drive not ready, as for DriveKind::NoMedium.
  bool HasMedium = true;
  /// False once a look at its folder has not answered within the deadline: the drive is not
  /// ready for the rest of the run, and nothing on it is touched again.
  bool Answering = true;
  /// Why a drive whose folder answered is not ready for the run all the same ("cannot be
  /// read: Input/output error", "is not mounted"); empty when it is ready or did not answer.
  /// Such a drive is not Answering either.
  std::string NotReady{};
  /// The `mount` flag: the folder must be a mount point, else the drive is not ready.
  bool MountRequired = false;
  /// The folder was a mount point when it was looked at (the drive list's pasted line then
  /// gives the entry the `mount` flag).
  bool MountPoint = false;
};

struct DosOptions {
  std::vector<DriveMapping> Drives;
  /// The environment the program sees. Empty optional: the process environment.
  std::optional<std::map<std::string, std::string>> Environment;
  /// The working folder, which relative host paths start from; it is held open from StartDos
  /// on, so that it is never looked up by name again. Empty: the process's current folder.
  std::string CurrentDir;
  /// False: a DOS without the extended free-space call, which answers AX=7303h with AL = 0.
  bool ExtendedFreeSpace = true;
  /// True when the drive table is the one KALMEX_DRIVES gives, false for the host's mounts:
  /// an error line then says that a letter is not in KALMEX_DRIVES, or not on this host.
  bool DrivesFromVariable = false;
  /// How long a host call on a drive's file system may take (tests make it shorter).
  std::chrono::milliseconds DriveDeadline = DriveAnswerDeadline;
};

/// Text with every control byte written as \xNN, so that an error line that quotes it stays
/// one line and sends nothing to the terminal.
std::string PrintableText(std::string_view Text);

/// Parses a KALMEX_DRIVES value; on a fault gives false and one line naming the entry. Auto,
/// when given, learns whether the value has its one "auto" entry. Each folder is looked at
/// within Deadline; one that does not answer in time makes a drive that is not answering.
bool ParseDriveTable(std::string_view Value, std::vector<DriveMapping>& Drives, std::string& Error,
                     bool* Auto = nullptr,
                     std::chrono::milliseconds Deadline = DriveAnswerDeadline);

/// Installs the emulated DOS (closing whatever an earlier one left open).
void StartDos(const DosOptions& Options);
/// Closes every open file and uninstalls. Safe to call when not started.
void StopDos();

/// For a run as root (else nothing happens), once StartDos has the drive table: takes on
/// the user and group that own the board's home folder (GTPATH as the run resolves it, its
/// links followed, looked at within the deadline), for good, and opens the working folder
/// again as that user. A home folder of root keeps a root run; without GTPATH nothing
/// happens. Before any file of the board is read and before the PC's and the display's
/// threads start, which take on the user from the caller's thread. A home folder that
/// cannot be looked at stops the run (StopOnFileError, naming GTPATH), as does a change of
/// user that does not hold (host::Stopped with its line); a stop request throws Interrupted.
void ActAsBoardUser();

/// INT 21h and INT 2Fh register services.
void DosInterrupt(Registers& Regs);
void MultiplexInterrupt(Registers& Regs);

/// The host path that a DOS path resolves to (for tests and messages); empty when it has none.
std::string ResolveDosPath(std::string_view DosPath);
/// What an error line shows of the host file behind a DOS path: its host path with "/"
/// separators ("/srv/bbs/GT/gt.cnf"), or why there is none ("drive E: is not in
/// KALMEX_DRIVES", "no drive E: on this host", "drive E: has no medium"); empty for "".
std::string DescribeHostFile(std::string_view DosPath);

/// The line for standard error about a drive that did not answer within Deadline, or that
/// is not ready for its NotReady reason.
std::string DriveNotAnsweringNotice(const DriveMapping& Drive, std::chrono::milliseconds Deadline);
/// False for a drive of the table that is not answering (or not in the table).
bool DriveAnswering(char Letter);
/// The lines for standard error that the run has made since StartDos (a drive that did not
/// answer in time), each once, without a line end; taking them empties the list.
std::vector<std::string> TakeDosNotices();
/// The error lines that ReportFileError kept, in order, handed over once; main shows them
/// when the screen is given back.
std::vector<ErrorLine> TakeErrorLines();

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
/// figures, or InvalidDrive (no such drive, A:, B:) or DriveNotReady (no medium). Figures
/// within words: a larger `geometry=` drive shows at most 65,535 clusters, as on DOS 7.
std::uint16_t GetDiskFreeSpace(std::uint8_t DriveNumber, DiskGeometry& Figures);

/// The extended free-space figures of a file system of Blocks blocks of BlockBytes, of which
/// AvailableBlocks are free to ordinary users: 512-byte sectors, clusters of the block size
/// (at least one sector), sectors per cluster doubled until both counts fit a dword.
DiskGeometry ExtendedGeometryFromHostSizes(std::uint64_t Blocks, std::uint64_t AvailableBlocks,
                                           std::uint64_t BlockBytes);

/// Get extended free space for a root path ("C:\"): 0 and the true figures, the errors of
/// GetDiskFreeSpace, or InvalidFunction (and no extended error) on a DOS without the call.
std::uint16_t GetExtendedFreeSpace(std::string_view RootPath, DiskGeometry& Figures);

/// Get disk serial number for a drive number (0 = current drive C:, 1 = A:, ...): 0 and a
/// serial made of the folder's file system identity (statvfs f_fsid, else its device number)
/// and the folder's path; the errors of GetDiskFreeSpace; InvalidFunction for a drive of
/// made-up figures (`geometry=`), which answers as DOSBox, without the call (INT 21h leaves
/// AX as it was).
std::uint16_t GetDiskSerial(std::uint8_t DriveNumber, std::uint32_t& Serial);
/// The serial of a file system identity and a folder on it (FNV-1a of both).
std::uint32_t VolumeSerial(std::uint64_t FileSystemIdentity, std::string_view Folder);

/// The CD-ROM drives of the table: how many, and the first one's number from 0 = A.
struct CdRomDrives {
  std::uint16_t Count = 0;
  std::uint16_t First = 0;
};
CdRomDrives FindCdRomDrives();

}  // namespace host
