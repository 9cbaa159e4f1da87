// The emulated DOS's own state, shared by its source files: the options it runs with, the
// working folder held open, the open files with their locks, the extended error, the
// injected faults (in the tests' build), the error lines kept for main, the notices of
// drives that did not answer, and host calls on a drive within its deadline. Host-only.
#pragma once

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/dosfile.h"
#include "platform/host/dosapi/services.h"
#include "platform/host/dosapi/test_hooks.h"
#include "platform/host/pc/machine.h"

namespace host::dos_state {

/// Handles 0 to 4 are the standard devices; files get 5 to 19, twenty in all as on DOS.
constexpr int FirstHandle = 5;
constexpr int MaxOpenFiles = 15;

/// A byte range locked through one handle.
struct HeldLock {
  std::uint32_t Offset = 0;
  std::uint32_t Length = 0;
};

/// One open file: its descriptor (-1 when the handle is free), its host path as shown, and
/// where the host calls on its name start (Base and AtPath, as in ResolvedPath).
struct OpenFile {
  int Descriptor = -1;
  std::string HostPath;
  HeldDescriptor Base = AT_FDCWD;
  std::string AtPath;
  bool Writable = false;
  std::vector<HeldLock> Locks;
  const DriveMapping* Drive = nullptr;  // the drive it lies on, if any
  dev_t Device = 0;                     // which file it is, as its status gave it at the open
  ino_t Inode = 0;
  /// Bytes read from the host ahead of the program, which its next reads take first: the
  /// file's own position is AheadLength - AheadNext bytes beyond the program's.
  std::shared_ptr<char[]> Ahead;
  std::size_t AheadCapacity = 0;
  std::size_t AheadLength = 0;
  std::size_t AheadNext = 0;
  std::size_t ReadRun = 0;  // bytes the program has read in a row since the last move
};

/// The folder the run started in, held open from StartDos to StopDos so that relative paths
/// never lead anywhere else, even when it is removed or renamed meanwhile.
struct WorkingFolder {
  int Descriptor = -1;  // -1 when it could not be opened: relative paths are then not found
  std::string Text;     // its path as it was at the start, for the host paths shown
  bool Turn = false;    // this run holds the folder's turn
};

struct DosState {
  DosOptions Options;
  WorkingFolder Folder;
  std::array<OpenFile, MaxOpenFiles> Files;
  ExtendedError LastError;
#if defined(KALMEX_TEST_HOOKS)
  std::optional<DiskFullFault> Fault;
  std::optional<FileStepFault> StepFault;
  std::uint32_t StepsTaken = 0;
#endif
  std::vector<ErrorLine> ErrorLines;
  /// Lines for standard error, taken by TakeDosNotices.
  std::vector<std::string> Notices;
  /// Host folders on no drive whose calls did not answer within the deadline, as shown: a
  /// path within one fails at once with DriveNotReady, and is not looked at again.
  std::vector<std::string> SilentFolders;
  /// The host path of the file whose lock another run held past the deadline, if any.
  std::string LockHeldElsewhere;
};

/// The state; every access holds the lock that DosLockGuard takes.
DosState& State();
std::unique_lock<std::mutex> DosLockGuard();

/// Records a failed call's extended error and gives its code back (the lock is held).
std::uint16_t Fail(DosState& State, std::uint16_t Code);
/// The extended error that goes with a DOS error code.
ExtendedError ExtendedErrorFor(std::uint16_t Code);

/// A DOS path resolved to a host path: Error is 0, PathNotFound (unmapped letter, empty
/// path, a byte below 20h) or DriveNotReady (no medium, or a drive that is not answering);
/// Drive is the drive it lies on, if any. HostPath is the path as shown; the host calls take
/// AtPath from Base: a copy of the working folder's descriptor for a relative path, else AT_FDCWD
/// with AtPath = HostPath.
struct ResolvedPath {
  std::uint16_t Error = 0;
  std::string HostPath;
  HeldDescriptor Base = AT_FDCWD;
  std::string AtPath;
  const DriveMapping* Drive = nullptr;
};

/// A DOS path made ready to be found on the host, from the drive table alone: Error and
/// Drive as for ResolvedPath. The rest is what WalkPath needs.
struct PathPlan {
  std::uint16_t Error = 0;
  const DriveMapping* Drive = nullptr;
  std::string Root = "/";          // the drive's folder, "/", or empty for a relative path
  HeldDescriptor Base = AT_FDCWD;  // a copy of the working folder's for a relative path
  std::string BaseText;            // the working folder as shown
  std::string Rest;                // the path after its drive letter
};
PathPlan PlanPath(const DosState& State, std::string_view DosPath);
/// The host path of a plan, each name matched on the host (this touches the file system;
/// it needs nothing of the state, so that it can run where it may be left behind).
ResolvedPath WalkPath(const PathPlan& Plan);
/// PlanPath and WalkPath in one.
ResolvedPath ResolvePath(const DosState& State, std::string_view DosPath);
/// The drive of a letter (either case), or nullptr.
const DriveMapping* FindDrive(const DosState& State, char Letter);

/// Where the host calls on a resolved path's last name start: the path's own Base and
/// AtPath, or, where the path goes through a folder named GTMSGS (in any case, the message
/// area's text folder), that folder held open, found without following a link in its own
/// place (links in the folders above it are followed). Error is 0, or the errno that
/// opening it gave: ELOOP when it is a link.
class NamePlace {
 public:
  explicit NamePlace(const ResolvedPath& Found);
  ~NamePlace();
  NamePlace(const NamePlace&) = delete;
  NamePlace& operator=(const NamePlace&) = delete;
  int Error = 0;
  int Base = AT_FDCWD;
  std::string AtPath;

 private:
  int Held = -1;
};

/// Opens the working folder (DosOptions::CurrentDir, else the process's own) and forgets it.
void OpenWorkingFolder(DosState& State);
void CloseWorkingFolder(DosState& State);
/// True when the folder that holds AtPath (from Base) exists and has not been removed.
bool ParentFolderExists(int Base, const std::string& AtPath);
/// Writes the folder that holds AtPath to its disk, so that a new or removed name in it is
/// durable; gives 0 or an errno (file systems that cannot sync folders give 0).
int SyncParentFolder(int Base, const std::string& AtPath);

/// The open file of a handle, or nullptr.
OpenFile* FindFile(DosState& State, FileHandle Handle);

/// Runs Body(State, File) on the open file of a handle, holding the DOS lock; a handle that
/// is not open fails with invalid handle.
template <typename Work>
std::uint16_t OnOpenFile(FileHandle Handle, Work&& Body) {
  auto Guard = DosLockGuard();
  DosState& Dos = State();
  OpenFile* File = FindFile(Dos, Handle);
  if (File == nullptr) {
    return Fail(Dos, DosError::InvalidHandle);
  }
  return Body(Dos, *File);
}

/// How many times a host call that fails with EINTR is made again before that is its error,
/// so that no file system can keep the run making it.
inline constexpr int InterruptedRetries = 16;

/// Makes Attempt (a host call giving a negative value and errno when it fails) again while
/// it fails with EINTR, at most InterruptedRetries times more; gives its last result.
template <typename Try>
auto RetryInterrupted(Try&& Attempt) {
  for (int Retries = 0;; ++Retries) {
    const auto Result = Attempt();
    if (Result >= 0 || errno != EINTR || Retries == InterruptedRetries) {
      return Result;
    }
  }
}

/// Whether an errno of a lock that was not granted says that another process holds it.
inline bool HeldElsewhere(int Reason) {
  return Reason == EAGAIN || Reason == EACCES;  // EWOULDBLOCK is EAGAIN
}

/// Calls Attempt (without the DOS lock; it gives 0 or an errno) until it gives 0, an errno
/// that HeldElsewhere does not take, or Patience has passed: gives its last errno. Between
/// tries it waits from 0.2 ms up to 20 ms, and throws Interrupted when a stop is asked for.
template <typename Try>
int RetryWhileHeldElsewhere(std::chrono::milliseconds Patience, Try&& Attempt) {
  const auto Until = std::chrono::steady_clock::now() + Patience;
  auto Pause = std::chrono::microseconds(200);
  for (;;) {
    const int Reason = Attempt();
    if (Reason == 0 || !HeldElsewhere(Reason)) {
      return Reason;
    }
    if (const int Signal = StopDue()) {
      throw Interrupted{Signal};
    }
    const auto Now = std::chrono::steady_clock::now();
    if (Now >= Until) {
      return Reason;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(Pause, Until - Now));
    Pause = std::min<std::chrono::microseconds>(Pause * 2, std::chrono::milliseconds(20));
  }
}

/// What a wait for a host call on Drive (nullptr: a path of no drive) comes to: 0 when it
/// answered; DriveNotReady when it timed out, the drive then marked not answering with its
/// notice. A stop request throws Interrupted.
std::uint16_t EndOfDriveCall(DosState& State, const DriveMapping* Drive, HostCallEnd End);

/// Runs Call (see StartHostCall) on Path within the DOS's deadline; 0 with Out, or as
/// EndOfDriveCall says. The lock stays held while it waits.
template <typename Result>
std::uint16_t CallOnDrive(DosState& State, const DriveMapping* Drive, const std::string& Path,
                          std::function<Result()> Call, Result& Out,
                          std::function<void(Result&)> Abandon = {}) {
  const HostCallEnd End =
      CallWithDeadline(Path, State.Options.DriveDeadline, std::move(Call), Out, std::move(Abandon));
  return EndOfDriveCall(State, Drive, End);
}

/// The host path of a plan on no drive as written, without looking at the host: the
/// working folder's name before a relative path, "/" for every separator.
std::string WrittenHostPath(const PathPlan& Plan);
/// The folder part of a host path ("/" for "/a"; "" for a bare name).
std::string FolderOf(const std::string& HostPath);
/// The silent folder that HostPath (as shown) lies in, or "".
std::string SilentFolderOf(const DosState& State, std::string_view HostPath);
/// True when HostPath (as shown) lies in one of the silent folders.
bool InSilentFolder(const DosState& State, std::string_view HostPath);
/// EndOfDriveCall for a call on a host path in Folder: when the path is on no drive and the
/// call timed out, Folder is silent from now on.
std::uint16_t EndOfCallIn(DosState& State, const DriveMapping* Drive, const std::string& Folder,
                          HostCallEnd End);

/// True when an open file lies on a drive that is not answering, or in a silent folder.
inline bool Unreachable(const DosState& State, const OpenFile& File) {
  return File.Drive != nullptr ? !File.Drive->Answering : InSilentFolder(State, File.HostPath);
}

/// Runs Work(Descriptor) on a duplicate of the open file's descriptor that the call owns (and
/// closes), within the deadline of the file's drive: 0 with Out, DriveNotReady at once for an
/// unreachable file, or as EndOfCallIn says. The lock stays held while it waits.
template <typename Result>
std::uint16_t CallOnFile(DosState& State, const OpenFile& File, std::function<Result(int)> Work,
                         Result& Out) {
  if (Unreachable(State, File)) {
    return DosError::DriveNotReady;
  }
  const int Own = fcntl(File.Descriptor, F_DUPFD_CLOEXEC, 0);
  if (Own < 0) {
    return DosCodeForErrno(errno, true);
  }
  const HostCallEnd End = CallWithDeadline<Result>(
      File.HostPath, State.Options.DriveDeadline,
      [Own, Work = std::move(Work)] {
        Result Got = Work(Own);
        close(Own);
        return Got;
      },
      Out);
  return EndOfCallIn(State, File.Drive, FolderOf(File.HostPath), End);
}

/// Waits at most the drive deadline while another process holds a lock that Take asks for
/// (Take gets a descriptor of the file's own and gives 0 or an errno); each try is a host
/// call on Path within the deadline, so that a drive that stops answering ends the wait
/// too. Own is a duplicate of the file's descriptor, closed here. Gives 0, the DOS error of
/// a failed try, DriveNotReady for a try that did not answer, or LockViolation with
/// HeldLong set when the lock stayed held. Takes the DOS lock only between tries.
std::uint16_t WaitForLock(const DriveMapping* Drive, int Own, const std::string& Path,
                          const std::function<int(int)>& Take, bool& HeldLong);

/// statvfs of a drive's folder within the deadline: 0, or DriveNotReady when it failed or
/// did not answer (as EndOfDriveCall).
std::uint16_t StatDriveFileSystem(DosState& State, const DriveMapping& Drive,
                                  struct statvfs& FileSystem);

}  // namespace host::dos_state
