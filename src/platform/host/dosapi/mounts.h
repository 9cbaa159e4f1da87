// The host's mount table as drives: the lines of /proc/self/mountinfo, what each file system
// is (the root, a disk, a network share, a CD-ROM; or pseudo, an image, ...), and the
// automatic drive map that gives letters to the ones that hold a sysop's data beside the
// letters that KALMEX_DRIVES pins. Pure: every look at the host comes in through a probe.
// Host-only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/dosapi/services.h"

namespace host {

/// One line of /proc/self/mountinfo, its escapes (\040 for a blank) undone.
struct MountRecord {
  std::string Id;
  std::string Parent;
  std::string Device;  // major:minor
  std::string Root;    // the subtree of the device that is mounted here
  std::string MountPoint;
  std::string Type;
  std::string Source;
  bool ReadOnly = false;
};

/// The mounts of a mountinfo text in its order; lines that are no mounts are skipped.
std::vector<MountRecord> ParseMountInfo(std::string_view MountInfo);

/// What a mount is to the drive map.
enum class MountKind { Root, Candidate, Pseudo, Image, Hidden };
/// Each mount's kind: hidden under a later mount (on the same folder, or below one that is);
/// the root (the mount shown at "/"); a pseudo or memory file system (an overlay counts only
/// at "/"); a read-only image (squashfs and the like, and read-only file systems from loop
/// devices but for CD-ROM ones); else a candidate for a letter. ByMountPoint is
/// MountPointOrder(Mounts).
std::vector<MountKind> ClassifyMounts(const std::vector<MountRecord>& Mounts,
                                      const std::vector<std::size_t>& ByMountPoint);
/// The indexes of the mounts by mount point (byte order; in table order on one folder).
std::vector<std::size_t> MountPointOrder(const std::vector<MountRecord>& Mounts);
/// iso9660 and udf, the file systems of CD-ROM drives.
bool IsCdRomType(std::string_view Type);
/// File systems that hold no files of their own, or only in memory (proc, tmpfs, ...).
bool IsPseudoType(std::string_view Type);

/// What a look at a mount point found.
struct MountProbe {
  bool Answered = true;  // false: no answer within the deadline
  bool Readable = true;  // its status and file system figures could be read
  bool IsFolder = true;  // false for a file mounted over a file
  std::uint64_t TotalBlocks = 1;
};
using MountProber = std::function<MountProbe(const std::string& MountPoint)>;
/// True when a mount that answered can take a letter: a folder whose status and figures could
/// be read, with blocks.
bool CanTakeLetter(const MountProbe& Looked);

/// Why a mounted file system has no drive letter.
enum class Unlettered {
  Pseudo,       // a pseudo or memory file system (proc, tmpfs, cgroup, an overlay not at /)
  Image,        // squashfs and other read-only images (snap packages and the like)
  MountedOver,  // hidden under a later mount
  NotAFolder,
  Unreadable,
  ZeroSize,   // reports 0 blocks
  Duplicate,  // a second mount of a file system that already has a letter
  PastZ,      // C: to Z: are taken
  NotListed   // KALMEX_DRIVES has no auto entry
};

struct UnletteredMount {
  std::string MountPoint;
  std::string Type;
  Unlettered Reason = Unlettered::Pseudo;
  std::string SameAs;  // Duplicate: "D:", or the mount point of the one it repeats
};

/// The drive table of a run, and what the drive list shows of it.
struct DriveMap {
  std::vector<DriveMapping> Drives;         // in letter order
  std::vector<std::string> Types;           // each drive's file system type ("" when unknown)
  std::vector<UnletteredMount> Unlettered;  // every other mount, in mount point order
  std::vector<std::string> Notices;         // lines for standard error, without line ends
};

/// The drive table: the Pinned drives (KALMEX_DRIVES; PinnedRealPaths holds the host path
/// that each one's folder resolves to, or "") keep their letters. With Auto the free letters
/// go to the root file system and to the disks, network shares and CD-ROMs (iso9660, udf)
/// that answer, are folders and report blocks, each file system once (by device) and none
/// that a pinned folder lies on; when there are more than letters, the root and the file
/// systems that hold one of BoardFolders (host paths) come first, then the rest by mount
/// point. The letters go in order to the root and then by mount point. A mount that did not
/// answer keeps its letter as a drive that is not answering. Probe is asked only about the
/// mounts that would take a letter, in turn; the mounts that the table rules out (pseudo,
/// images, mounted over, a file system already lettered or pinned, those past Z:) are never
/// looked at. The notices name the drives that did not answer within Deadline and the file
/// systems left past Z:.
DriveMap MapDrives(const std::vector<MountRecord>& Mounts, const std::vector<DriveMapping>& Pinned,
                   const std::vector<std::string>& PinnedRealPaths, bool Auto,
                   const MountProber& Probe, std::chrono::milliseconds Deadline,
                   const std::vector<std::string>& BoardFolders = {});

/// The drive table of this run, from KALMEX_DRIVES (Value; nullptr when it is not set) with
/// its auto entry, or the automatic map when it is not set. The looks at the pinned folders
/// and at the mounts are made side by side and all end within one Deadline; the board's
/// folders are GTPATH when it is a host path and the working folder.
struct DriveSetup {
  std::string Error;  // what is wrong with KALMEX_DRIVES; empty when it is valid
  bool Auto = false;  // the automatic map fills the free letters
  DriveMap Map;
};
DriveSetup SetUpDrives(const char* Value, std::chrono::milliseconds Deadline = DriveAnswerDeadline);
/// The same from a mount table's text and the board's folders given.
DriveSetup SetUpDrivesFrom(std::string_view MountInfo, const char* Value,
                           const std::vector<std::string>& BoardFolders,
                           std::chrono::milliseconds Deadline);

}  // namespace host
