// A run as root acts as the board's user: before anything of the board is read or written,
// it takes on the user and group that own the board's home folder, for good, so that
// whatever that user can put in the board, the run can do no more than that user could.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/dosfile.h"
#include "platform/host/dosapi/deadline.h"
#include "platform/host/dosapi/services.h"
#include "platform/host/dosapi/state.h"
#include "platform/system.h"

namespace host {

namespace {

// The calls with 32-bit user and group numbers, where the kernel has older ones beside them.
#ifdef SYS_setresuid32
constexpr long SetGroups = SYS_setgroups32;
constexpr long SetGroupIds = SYS_setresgid32;
constexpr long SetUserIds = SYS_setresuid32;
constexpr long GetGroupIds = SYS_getresgid32;
constexpr long GetUserIds = SYS_getresuid32;
#else
constexpr long SetGroups = SYS_setgroups;
constexpr long SetGroupIds = SYS_setresgid;
constexpr long SetUserIds = SYS_setresuid;
constexpr long GetGroupIds = SYS_getresgid;
constexpr long GetUserIds = SYS_getresuid;
#endif

// The owner of the home folder as the run finds it, its links followed as they are for
// every path: Errno 0 with the owner, or why it could not be looked at. For a home folder
// that is not there, the owner of the nearest folder above it that is, who alone (with
// root) could make it meanwhile, unless that folder lets others write it too (Shared).
struct HomeOwner {
  int Errno = 0;
  uid_t User = 0;
  gid_t Group = 0;
  bool Missing = false;
  bool Shared = false;
};

// The folder that holds a path ("." or "/" at the top), or "" above those.
std::string FolderAbove(const std::string& Path) {
  if (Path == "." || Path == "/") {
    return {};
  }
  const std::size_t Slash = Path.find_last_of('/');
  return Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
}

HomeOwner LookAtHome(const dos_state::PathPlan& Plan) {
  const dos_state::ResolvedPath Found = dos_state::WalkPath(Plan);
  host_call::WaitWhileStalled(Found.HostPath);
  HomeOwner Owner;
  struct stat Status {};
  std::string Folder = Found.AtPath;
  while (fstatat(Found.Base, Folder.c_str(), &Status, 0) != 0) {
    Owner.Errno = errno;
    Folder = FolderAbove(Folder);
    if (Owner.Errno != ENOENT || Folder.empty()) {
      return Owner;
    }
    Owner.Missing = true;
  }
  if (!S_ISDIR(Status.st_mode)) {
    Owner.Errno = ENOTDIR;
    return Owner;
  }
  Owner.Errno = 0;
  Owner.User = Status.st_uid;
  Owner.Group = Status.st_gid;
  Owner.Shared = Owner.Missing && (Status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return Owner;
}

// The groups of a user: those of its passwd entry, with the folder's group as the run's own
// where the user is in it (else the entry's group). A user without an entry has the
// folder's group alone.
struct Groups {
  gid_t Own = 0;
  std::vector<gid_t> All;
};

Groups GroupsOf(uid_t User, gid_t FolderGroup) {
  Groups Found{FolderGroup, {FolderGroup}};
  std::vector<char> Buffer(16384);
  passwd Entry{};
  passwd* Result = nullptr;
  if (getpwuid_r(User, &Entry, Buffer.data(), Buffer.size(), &Result) != 0 || Result == nullptr) {
    return Found;
  }
  int Count = 64;
  std::vector<gid_t> List(static_cast<std::size_t>(Count));
  while (getgrouplist(Entry.pw_name, Entry.pw_gid, List.data(), &Count) < 0) {
    List.resize(static_cast<std::size_t>(Count));
  }
  List.resize(static_cast<std::size_t>(Count));
  const bool InFolderGroup = std::find(List.begin(), List.end(), FolderGroup) != List.end();
  Found.Own = InFolderGroup ? FolderGroup : Entry.pw_gid;
  Found.All = std::move(List);
  return Found;
}

[[noreturn]] void StopTakingOn(uid_t User, gid_t Group, int Errno) {
  throw Stopped{{"kalmex: cannot act as the owner of the board's home folder (user " +
                     std::to_string(User) + ", group " + std::to_string(Group) +
                     "): " + std::strerror(Errno),
                 {}}};
}

// The change of user and group, each step checked, for every thread of the process through
// the C library, which waits until each thread has taken it. A thread whose host call is
// stuck in the kernel (a drive that did not answer while the drive table was taken) would
// keep it waiting for good: while such a call is under way, the calls go straight to the
// kernel for this thread alone. Every thread the run starts from here on (the PC's clock,
// the display, each host call) takes on the user from this one; only the signal threads and
// the calls left behind, which touch no file of the board, then stay as they were.
void TakeOn(uid_t User, const Groups& Group) {
  // A call that has answered ends its thread within moments; one left behind does not.
  constexpr auto CallEnds = std::chrono::milliseconds(100);
  const auto Until = std::chrono::steady_clock::now() + CallEnds;
  while (HostCallsUnderWay() != 0 && std::chrono::steady_clock::now() < Until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool EveryThread = HostCallsUnderWay() == 0;
  const bool Changed = EveryThread
                           ? setgroups(Group.All.size(), Group.All.data()) == 0 &&
                                 setresgid(Group.Own, Group.Own, Group.Own) == 0 &&
                                 setresuid(User, User, User) == 0
                           : syscall(SetGroups, Group.All.size(), Group.All.data()) == 0 &&
                                 syscall(SetGroupIds, Group.Own, Group.Own, Group.Own) == 0 &&
                                 syscall(SetUserIds, User, User, User) == 0;
  if (!Changed) {
    StopTakingOn(User, Group.Own, errno);
  }
  uid_t Real = 0, Effective = 0, Saved = 0;
  gid_t RealGroup = 0, EffectiveGroup = 0, SavedGroup = 0;
  const bool Taken = syscall(GetUserIds, &Real, &Effective, &Saved) == 0 &&
                     syscall(GetGroupIds, &RealGroup, &EffectiveGroup, &SavedGroup) == 0 &&
                     Real == User && Effective == User && Saved == User && RealGroup == Group.Own &&
                     EffectiveGroup == Group.Own && SavedGroup == Group.Own;
  // No way back: root is gone for good.
  if (!Taken || syscall(SetUserIds, 0, 0, 0) == 0) {
    StopTakingOn(User, Group.Own, EPERM);
  }
}

}  // namespace

void ActAsBoardUser() {
  if (geteuid() != 0) {
    return;
  }
  // Without a home folder nothing of the board is read: the run ends on the error screen,
  // or on a GTPATH too long to be a path.
  PathText Home;
  if (ReadEnvironment(View("GTPATH"), Home) != EnvironmentValue::Found || Home.Length == 0) {
    return;
  }
  HomeOwner Owner;
  {
    auto Guard = dos_state::DosLockGuard();
    dos_state::DosState& State = dos_state::State();
    const dos_state::PathPlan Plan = dos_state::PlanPath(State, {Home.Bytes, Home.Length});
    // A path that leads to no drive, or to one that did not answer (and is not touched again),
    // reaches nothing of the board: the run stops on its first file as it would otherwise.
    if (Plan.Error != DosError::None) {
      return;
    }
    // A home folder on no drive that does not answer is not looked at again.
    const HostCallEnd End = CallWithDeadline<HomeOwner>(
        {}, State.Options.DriveDeadline, [Plan] { return LookAtHome(Plan); }, Owner);
    if (dos_state::EndOfCallIn(State, Plan.Drive, dos_state::WrittenHostPath(Plan), End) !=
        DosError::None) {
      return;
    }
  }
  // A home folder that cannot be looked at, or that is not there in a folder that others
  // may write, where anyone could make it meanwhile: nothing of it is read as root.
  if (Owner.Errno != 0 || Owner.Shared) {
    FileError Failed;
    Failed.Code = Owner.Shared ? DosError::PathNotFound : DosCodeForErrno(Owner.Errno, false);
    Failed.Path = Home;
    StopOnFileError(Failed);
  }
  if (Owner.User == 0) {
    return;  // root's own board (or a place only root could make it): the run stays root
  }
  TakeOn(Owner.User, GroupsOf(Owner.User, Owner.Group));
  // The working folder is looked up again as the user, so that the report is the user's.
  auto Guard = dos_state::DosLockGuard();
  dos_state::OpenWorkingFolder(dos_state::State());
}

}  // namespace host
