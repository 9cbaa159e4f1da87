// Folders: the working folder held open for the whole run, the turn that runs in one
// working folder take, the folder syncs that make a new or removed name durable, and the
// message area's text folder, never found through a link.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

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
  const char* Name = Given.empty() ? "." : Given.c_str();
  // Read access is what a turn needs; a folder that only lets its names be looked up is
  // still held, by path alone.
  State.Folder.Descriptor = open(Name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (State.Folder.Descriptor < 0) {
    State.Folder.Descriptor = open(Name, O_PATH | O_DIRECTORY | O_CLOEXEC);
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

void TakeWorkingFolderTurn() {
  int Folder = -1;
  {
    auto Guard = host::dos_state::DosLockGuard();
    host::dos_state::WorkingFolder& Working = host::dos_state::State().Folder;
    if (Working.Turn || Working.Descriptor < 0) {
      return;
    }
    Folder = Working.Descriptor;
  }
  // An exclusive lock on the folder itself, so that the turn leaves no file behind. Where
  // the host cannot lock it (a folder held by path only), runs go on without turns.
  if (host::dos_state::RetryWhileHeldElsewhere(
          [Folder] { return flock(Folder, LOCK_EX | LOCK_NB); }) == 0) {
    auto Guard = host::dos_state::DosLockGuard();
    host::dos_state::State().Folder.Turn = true;
  }
}

void EndWorkingFolderTurn() {
  auto Guard = host::dos_state::DosLockGuard();
  host::dos_state::WorkingFolder& Working = host::dos_state::State().Folder;
  if (Working.Turn) {
    flock(Working.Descriptor, LOCK_UN);
    Working.Turn = false;
  }
}
