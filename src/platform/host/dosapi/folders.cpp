// Folders: the look at the message area's GTMSGS folder before anything is made, the
// working folder held open for the whole run (opened within the deadline), the turn that
// runs in one working folder take (waited for at most the deadline), the folder syncs that
// make a new or removed name durable, and the message area's text folder, never found
// through a link.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "platform/dosfile.h"
#include "platform/host/dosapi/state.h"
#include "platform/system.h"

namespace host::dos_state {

namespace {

// The folder part of AtPath: "" for a name right in the folder Base stands for.
std::string ParentOf(const std::string& AtPath) {
  const std::size_t Slash = AtPath.find_last_of('/');
  if (Slash == std::string::npos) {
    return {};
  }
  return Slash == 0 ? "/" : AtPath.substr(0, Slash);
}

// Opens the folder that holds AtPath for reading; -1 (errno set) when it cannot be opened.
int OpenParent(int Base, const std::string& AtPath) {
  const std::string Parent = ParentOf(AtPath);
  return openat(Base, Parent.empty() ? "." : Parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::string ProcessFolder() {
  std::string Folder(4096, '\0');
  if (getcwd(Folder.data(), Folder.size()) == nullptr) {
    return {};
  }
  Folder.resize(Folder.find('\0'));
  return Folder;
}

// The folder name that a link may not stand for.
bool IsMessageFolderName(std::string_view Name) {
  constexpr std::string_view MessageFolder = "GTMSGS";
  return Name.size() == MessageFolder.size() &&
         std::equal(Name.begin(), Name.end(), MessageFolder.begin(), [](char Left, char Right) {
           return (Left >= 'a' && Left <= 'z' ? static_cast<char>(Left - 32) : Left) == Right;
         });
}

}  // namespace

NamePlace::NamePlace(const ResolvedPath& Found) : Base(Found.Base), AtPath(Found.AtPath) {
  // The last folder of the path named GTMSGS; the last name itself is the file's.
  const std::size_t NameStart = AtPath.find_last_of('/');
  if (NameStart == std::string::npos) {
    return;
  }
  std::size_t End = NameStart;
  std::size_t Start = 0;
  for (;;) {
    const std::size_t Slash = End == 0 ? std::string::npos : AtPath.find_last_of('/', End - 1);
    Start = Slash == std::string::npos ? 0 : Slash + 1;
    if (IsMessageFolderName(std::string_view(AtPath).substr(Start, End - Start))) {
      break;
    }
    if (Slash == std::string::npos) {
      return;
    }
    End = Slash;
  }
  const std::string Above = Start == 0 ? "." : Start == 1 ? "/" : AtPath.substr(0, Start - 1);
  const std::string Folder = AtPath.substr(Start, End - Start);
  const int Parent = openat(Found.Base, Above.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (Parent < 0) {
    Error = errno;
    return;
  }
  Held = openat(Parent, Folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  Error = Held < 0 ? errno : 0;
  struct stat Status {};
  if (Held < 0 && fstatat(Parent, Folder.c_str(), &Status, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(Status.st_mode)) {
    Error = ELOOP;
  }
  close(Parent);
  if (Held >= 0) {
    Base = Held;
    AtPath = AtPath.substr(End + 1);
  }
}

NamePlace::~NamePlace() {
  if (Held >= 0) {
    close(Held);
  }
}

void OpenWorkingFolder(DosState& State) {
  CloseWorkingFolder(State);
  const std::string& Given = State.Options.CurrentDir;
  State.Folder.Text = Given.empty() ? ProcessFolder() : Given;
  const std::string Name = Given.empty() ? "." : Given;
  int Descriptor = -1;
  const HostCallEnd End = CallWithDeadline<int>(
      State.Folder.Text, State.Options.DriveDeadline,
      [Name] {
        // Read access is what a turn needs; a folder that only lets its names be looked up
        // is still held, by path alone.
        const int Opened = open(Name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return Opened >= 0 ? Opened : open(Name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      },
      Descriptor,
      [](int& Late) {
        if (Late >= 0) {
          close(Late);
        }
      });
  if (End == HostCallEnd::Answered) {
    State.Folder.Descriptor = Descriptor;
  } else if (End == HostCallEnd::TimedOut && !State.Folder.Text.empty()) {
    // Relative paths then fail at once; a stop asked for meanwhile ends the run at its next
    // wait.
    State.SilentFolders.push_back(State.Folder.Text);
  }
}

void CloseWorkingFolder(DosState& State) {
  // The turn is given back before the close: a copy held by a host call still under way
  // would keep the lock of a closed descriptor.
  if (State.Folder.Descriptor >= 0) {
    if (State.Folder.Turn) {
      flock(State.Folder.Descriptor, LOCK_UN);
    }
    close(State.Folder.Descriptor);
  }
  State.Folder = WorkingFolder{};
}

bool ParentFolderExists(int Base, const std::string& AtPath) {
  const std::string Parent = ParentOf(AtPath);
  struct stat Status {};
  const int Found =
      Parent.empty() ? fstat(Base, &Status) : fstatat(Base, Parent.c_str(), &Status, 0);
  // A folder that was removed while it was held open has no links left.
  return Found == 0 && S_ISDIR(Status.st_mode) && Status.st_nlink > 0;
}

int SyncParentFolder(int Base, const std::string& AtPath) {
  const int Folder = OpenParent(Base, AtPath);
  // A folder that lets its names be looked up but not read cannot be synced from here:
  // the file itself is, which is all the host allows.
  if (Folder < 0) {
    return errno == EACCES || errno == EPERM ? 0 : errno;
  }
  int Reason = fsync(Folder) == 0 ? 0 : errno;
  close(Folder);
  // A file system that cannot sync a folder (EINVAL, EROFS) has nothing to write out.
  return Reason == EINVAL || Reason == EROFS ? 0 : Reason;
}

}  // namespace host::dos_state

namespace {

// Whether Path names an existing folder, looked at within the deadline: 0, PathNotFound when
// there is none or it is no folder, AccessDenied for a link in its place (never followed),
// or the error of the look.
uint16_t LookForFolder(ByteView Path) {
  auto Guard = host::dos_state::DosLockGuard();
  host::dos_state::DosState& State = host::dos_state::State();
  const host::dos_state::PathPlan Plan =
      host::dos_state::PlanPath(State, std::string_view(Path.Data, Path.Length));
  if (Plan.Error != DosError::None) {
    return host::dos_state::Fail(State, Plan.Error);
  }
  uint16_t Code = DosError::None;
  const host::HostCallEnd End = host::CallWithDeadline<uint16_t>(
      {}, State.Options.DriveDeadline,
      [Plan]() -> uint16_t {
        const host::dos_state::ResolvedPath Found = host::dos_state::WalkPath(Plan);
        host::host_call::WaitWhileStalled(Found.HostPath);
        struct stat Status {};
        if (fstatat(Found.Base, Found.AtPath.c_str(), &Status, AT_SYMLINK_NOFOLLOW) != 0) {
          return errno == ENOENT || errno == ENOTDIR ? DosError::PathNotFound
                                                     : host::DosCodeForErrno(errno, true);
        }
        // A link in the folder's place is never followed: no folder here.
        return S_ISDIR(Status.st_mode)   ? DosError::None
               : S_ISLNK(Status.st_mode) ? DosError::AccessDenied
                                         : DosError::PathNotFound;
      },
      Code);
  const uint16_t Reached = host::dos_state::EndOfCallIn(
      State, Plan.Drive, host::dos_state::FolderOf(host::dos_state::WrittenHostPath(Plan)), End);
  if (Reached != DosError::None || Code != DosError::None) {
    return host::dos_state::Fail(State, Reached != DosError::None ? Reached : Code);
  }
  return DosError::None;
}

}  // namespace

void CheckMessageArea(ByteView AreaDir) {
  // Without an area, or with one too long for the names in it, the posting stops on its own.
  const ByteView Suffix = View("\\GTMSGS");
  if (AreaDir.Length == 0 || AreaDir.Length + Suffix.Length > MaxPathLength) {
    return;
  }
  FileError Missing;
  Assign(Missing.Path, AreaDir);
  Append(Missing.Path, Suffix);
  // A folder that is not there, or one that does not answer, ends the run here; any other
  // fault is the posting's to meet, on the file it cannot make.
  Missing.Code = LookForFolder(View(Missing.Path));
  if (Missing.Code == DosError::PathNotFound || Missing.Code == DosError::DriveNotReady) {
    StopOnFileError(Missing);
  }
}

void TakeWorkingFolderTurn() {
  int Own = -1;
  std::string Text;
  {
    auto Guard = host::dos_state::DosLockGuard();
    host::dos_state::WorkingFolder& Working = host::dos_state::State().Folder;
    if (Working.Turn || Working.Descriptor < 0) {
      return;
    }
    Own = fcntl(Working.Descriptor, F_DUPFD_CLOEXEC, 0);
    Text = Working.Text;
  }
  if (Own < 0) {
    return;
  }
  // An exclusive lock on the folder itself, so that the turn leaves no file behind. Where
  // the host cannot lock it (a folder held by path only) or did not answer, runs go on
  // without turns.
  bool HeldLong = false;
  const uint16_t Code = host::dos_state::WaitForLock(
      nullptr, Own, Text,
      [](int Folder) {
        return host::dos_state::RetryInterrupted(
                   [&] { return flock(Folder, LOCK_EX | LOCK_NB); }) == 0
                   ? 0
                   : errno;
      },
      HeldLong);
  if (HeldLong) {
    std::chrono::milliseconds Deadline{};
    {
      auto Guard = host::dos_state::DosLockGuard();
      Deadline = host::dos_state::State().Options.DriveDeadline;
    }
    host::RestoreOriginalVectors();
    host::DropStopHold();
    throw host::Stopped{
        {"kalmex: Another run holds the turn of the working folder for longer than " +
             host::DeadlineText(Deadline),
         Text}};
  }
  if (Code == DosError::None) {
    auto Guard = host::dos_state::DosLockGuard();
    host::dos_state::State().Folder.Turn = true;
  }
}

void EndWorkingFolderTurn() {
  auto Guard = host::dos_state::DosLockGuard();
  host::dos_state::DosState& State = host::dos_state::State();
  host::dos_state::WorkingFolder& Working = State.Folder;
  if (Working.Turn) {
    Working.Turn = false;
    const int Own = fcntl(Working.Descriptor, F_DUPFD_CLOEXEC, 0);
    if (Own >= 0) {
      int Ignored = 0;
      host::CallWithDeadline<int>(
          Working.Text, State.Options.DriveDeadline,
          [Own] {
            const int Given = flock(Own, LOCK_UN);
            close(Own);
            return Given;
          },
          Ignored);
    }
  }
}
