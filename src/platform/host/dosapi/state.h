// The emulated DOS's own state, shared by its source files: the options it runs with, the
// open files with their locks, the extended error, the injected fault, the notices of drives
// that did not answer, and host calls on a drive within its deadline. Host-only.
#pragma once

#include <sys/statvfs.h>

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/dosapi/services.h"

namespace host::dos_state {

/// Handles 0 to 4 are the standard devices; files get 5 to 19, twenty in all as on DOS.
constexpr int FirstHandle = 5;
constexpr int MaxOpenFiles = 15;

/// A byte range locked through one handle.
struct HeldLock {
  std::uint32_t Offset = 0;
  std::uint32_t Length = 0;
};

/// One open file: its descriptor (-1 when the handle is free) and host path.
struct OpenFile {
  int Descriptor = -1;
  std::string HostPath;
  bool Writable = false;
  std::vector<HeldLock> Locks;
};

struct DiskFullFault {
  std::string NameSuffix;
  std::uint64_t Remaining = 0;
};

struct DosState {
  DosOptions Options;
  std::array<OpenFile, MaxOpenFiles> Files;
  ExtendedError LastError;
  std::optional<DiskFullFault> Fault;
  /// Lines for standard error, taken by TakeDosNotices.
  std::vector<std::string> Notices;
};

/// The state; every access holds the lock that DosLockGuard takes.
DosState& State();
std::unique_lock<std::mutex> DosLockGuard();

/// Records a failed call's extended error and gives its code back (the lock is held).
std::uint16_t Fail(DosState& State, std::uint16_t Code);
/// The extended error that goes with a DOS error code.
ExtendedError ExtendedErrorFor(std::uint16_t Code);

/// A DOS path made ready to be found on the host, from the drive table alone: Error is 0,
/// PathNotFound (unmapped letter, empty path) or DriveNotReady (no medium, or a drive that
/// is not answering); Drive is the drive it lies on, if any. The rest is what WalkPath needs.
struct PathPlan {
  std::uint16_t Error = 0;
  const DriveMapping* Drive = nullptr;
  std::string Root = "/";         // the drive's folder, or "/"
  std::vector<std::string> Base;  // names below Root that the path starts from
  std::string Rest;               // the path after its drive letter
};
PathPlan PlanPath(const DosState& State, std::string_view DosPath);
/// The host path of a plan, each name matched on the host (this touches the file system;
/// it needs nothing of the state, so that it can run where it may be left behind).
std::string WalkPath(const PathPlan& Plan);

/// A DOS path resolved to a host path: PlanPath and WalkPath in one.
struct ResolvedPath {
  std::uint16_t Error = 0;
  std::string HostPath;
  const DriveMapping* Drive = nullptr;
};
ResolvedPath ResolvePath(const DosState& State, std::string_view DosPath);
/// The drive of a letter (either case), or nullptr.
const DriveMapping* FindDrive(const DosState& State, char Letter);
/// True when the folder that holds HostPath exists.
bool ParentFolderExists(const std::string& HostPath);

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

/// statvfs of a drive's folder within the deadline: 0, or DriveNotReady when it failed or
/// did not answer (as EndOfDriveCall).
std::uint16_t StatDriveFileSystem(DosState& State, const DriveMapping& Drive,
                                  struct statvfs& FileSystem);

}  // namespace host::dos_state
