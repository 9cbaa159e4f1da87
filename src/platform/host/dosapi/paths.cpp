// DOS paths: a drive letter through the drive table, or a host path (a relative one from
// the working folder held open); both separators; each name matched exactly first, then
// without regard to case; ".." never above a drive's root; no byte below 20h; none looked
// at again in a host folder that did not answer.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfile.h"
#include "platform/host/dosapi/state.h"

namespace host {
namespace dos_state {

namespace {

bool IsSeparator(char Byte) {
  return Byte == '\\' || Byte == '/';
}

char UpperAscii(char Byte) {
  return (Byte >= 'a' && Byte <= 'z') ? static_cast<char>(Byte - 32) : Byte;
}

bool SameIgnoringCase(std::string_view Left, std::string_view Right) {
  if (Left.size() != Right.size()) {
    return false;
  }
  for (std::size_t Index = 0; Index < Left.size(); ++Index) {
    if (UpperAscii(Left[Index]) != UpperAscii(Right[Index])) {
      return false;
    }
  }
  return true;
}

// The names of a path, in order, without empty ones (repeated separators count as one).
std::vector<std::string_view> SplitNames(std::string_view Path) {
  std::vector<std::string_view> Names;
  std::size_t Start = 0;
  while (Start < Path.size()) {
    std::size_t End = Start;
    while (End < Path.size() && !IsSeparator(Path[End])) {
      ++End;
    }
    if (End > Start) {
      Names.push_back(Path.substr(Start, End - Start));
    }
    Start = End + 1;
  }
  return Names;
}

// Folder/Name; an empty Folder is the folder the names start from (a relative path).
std::string JoinPath(const std::string& Folder, std::string_view Name) {
  std::string Joined = Folder;
  if (!Joined.empty() && Joined.back() != '/') {
    Joined += '/';
  }
  Joined += Name;
  return Joined;
}

// The entry of Folder (from Base) that Name stands for: Name itself when it exists, else
// the first one (in byte order) that equals it without regard to case, else Name as spelled.
std::string MatchName(int Base, const std::string& Folder, std::string_view Name) {
  struct stat Status {};
  if (fstatat(Base, JoinPath(Folder, Name).c_str(), &Status, AT_SYMLINK_NOFOLLOW) == 0) {
    return std::string(Name);
  }
  std::string Match;
  const int Descriptor =
      openat(Base, Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DIR* Listing = Descriptor < 0 ? nullptr : fdopendir(Descriptor)) {
    while (const dirent* Entry = readdir(Listing)) {
      std::string_view Candidate(Entry->d_name);
      if (SameIgnoringCase(Candidate, Name) && (Match.empty() || Candidate < Match)) {
        Match = Candidate;
      }
    }
    closedir(Listing);
  } else if (Descriptor >= 0) {
    close(Descriptor);
  }
  return Match.empty() ? std::string(Name) : Match;
}

bool HoldsControlByte(std::string_view Path) {
  return std::any_of(Path.begin(), Path.end(),
                     [](char Byte) { return static_cast<unsigned char>(Byte) < 0x20; });
}

}  // namespace

const DriveMapping* FindDrive(const DosState& State, char Letter) {
  for (const DriveMapping& Drive : State.Options.Drives) {
    if (UpperAscii(Drive.Letter) == UpperAscii(Letter)) {
      return &Drive;
    }
  }
  return nullptr;
}

PathPlan PlanPath(const DosState& State, std::string_view DosPath) {
  PathPlan Plan;
  // A NUL or control byte would end the path early or name a file no DOS path can name.
  if (HoldsControlByte(DosPath)) {
    Plan.Error = DosError::PathNotFound;
    return Plan;
  }
  std::string_view Rest = DosPath;
  const bool HasLetter = DosPath.size() >= 2 && DosPath[1] == ':' &&
                         UpperAscii(DosPath[0]) >= 'A' && UpperAscii(DosPath[0]) <= 'Z';
  if (HasLetter) {
    Plan.Drive = FindDrive(State, DosPath[0]);
    if (Plan.Drive == nullptr) {
      Plan.Error = DosError::PathNotFound;
      return Plan;
    }
    if (Plan.Drive->Kind == DriveKind::NoMedium || !Plan.Drive->HasMedium ||
        !Plan.Drive->Answering) {
      Plan.Error = DosError::DriveNotReady;
      return Plan;
    }
    Plan.Root = Plan.Drive->HostPath;
    Rest = DosPath.substr(2);
  } else if (DosPath.empty()) {
    Plan.Error = DosError::PathNotFound;
    return Plan;
  } else if (!IsSeparator(DosPath.front())) {
    // A relative host path starts in the working folder; without one it leads nowhere (and
    // nowhere that answers, when the folder did not).
    Plan.BaseText = State.Folder.Text;
    Plan.Root.clear();
    if (State.Folder.Descriptor < 0) {
      Plan.Rest = std::string(Rest);
      Plan.Error =
          InSilentFolder(State, Plan.BaseText) ? DosError::DriveNotReady : DosError::PathNotFound;
      return Plan;
    }
    Plan.Base = HeldDescriptor::Duplicate(State.Folder.Descriptor);
  }
  Plan.Rest = std::string(Rest);
  // A host path in a folder that did not answer is not looked at again.
  if (Plan.Drive == nullptr && InSilentFolder(State, WrittenHostPath(Plan))) {
    Plan.Error = DosError::DriveNotReady;
  }
  return Plan;
}

std::string WrittenHostPath(const PathPlan& Plan) {
  std::string Written = Plan.Root.empty() ? Plan.BaseText : Plan.Root;
  for (std::string_view Name : SplitNames(Plan.Rest)) {
    Written = JoinPath(Written, Name);
  }
  return Written;
}

std::string FolderOf(const std::string& HostPath) {
  const std::size_t Slash = HostPath.find_last_of('/');
  if (Slash == std::string::npos) {
    return {};
  }
  return Slash == 0 ? "/" : HostPath.substr(0, Slash);
}

std::string SilentFolderOf(const DosState& State, std::string_view HostPath) {
  for (const std::string& Folder : State.SilentFolders) {
    // Without regard to case, as names are matched.
    if (HostPath.size() >= Folder.size() &&
        SameIgnoringCase(HostPath.substr(0, Folder.size()), Folder) &&
        (HostPath.size() == Folder.size() || Folder.ends_with('/') ||
         HostPath[Folder.size()] == '/')) {
      return Folder;
    }
  }
  return {};
}

bool InSilentFolder(const DosState& State, std::string_view HostPath) {
  return !SilentFolderOf(State, HostPath).empty();
}

std::uint16_t EndOfCallIn(DosState& State, const DriveMapping* Drive, const std::string& Folder,
                          HostCallEnd End) {
  if (Drive == nullptr && End == HostCallEnd::TimedOut && !Folder.empty() &&
      !InSilentFolder(State, Folder)) {
    State.SilentFolders.push_back(Folder);
  }
  return EndOfDriveCall(State, Drive, End);
}

ResolvedPath WalkPath(const PathPlan& Plan) {
  ResolvedPath Resolved;
  Resolved.Drive = Plan.Drive;
  Resolved.Base = Plan.Base;
  const std::string& Root = Plan.Root;
  // Names below Root as found on the host; a relative path keeps the ".." that climb out
  // of the working folder.
  std::vector<std::string> Names;
  std::string Folder = Root;
  for (std::string_view Name : SplitNames(Plan.Rest)) {
    if (Name == ".") {
      continue;
    }
    if (Name == "..") {
      // At the root ".." stays there, as on DOS.
      if (!Names.empty() && Names.back() != "..") {
        Names.pop_back();
      } else if (Root.empty()) {
        Names.emplace_back("..");
      }
      Folder = Root;
      for (const std::string& Kept : Names) {
        Folder = JoinPath(Folder, Kept);
      }
      continue;
    }
    Names.push_back(MatchName(Plan.Base, Folder, Name));
    Folder = JoinPath(Folder, Names.back());
  }
  Resolved.AtPath = Root.empty() && Folder.empty() ? "." : Folder;
  if (!Root.empty()) {
    Resolved.HostPath = Resolved.AtPath;
    return Resolved;
  }
  // As shown, a relative path starts at the working folder's name, its ".." taken off it.
  std::string Shown = Plan.BaseText.empty() ? "/" : Plan.BaseText;
  for (const std::string& Name : Names) {
    if (Name == "..") {
      const std::size_t Slash = Shown.find_last_of('/');
      Shown = Slash == 0 || Slash == std::string::npos ? "/" : Shown.substr(0, Slash);
    } else {
      Shown = JoinPath(Shown, Name);
    }
  }
  Resolved.HostPath = Shown;
  return Resolved;
}

ResolvedPath ResolvePath(const DosState& State, std::string_view DosPath) {
  const PathPlan Plan = PlanPath(State, DosPath);
  if (Plan.Error != DosError::None) {
    ResolvedPath Failed;
    Failed.Error = Plan.Error;
    Failed.Drive = Plan.Drive;
    return Failed;
  }
  return WalkPath(Plan);
}

}  // namespace dos_state

std::string ResolveDosPath(std::string_view DosPath) {
  auto Guard = dos_state::DosLockGuard();
  dos_state::ResolvedPath Resolved = dos_state::ResolvePath(dos_state::State(), DosPath);
  return Resolved.Error == DosError::None ? Resolved.HostPath : std::string();
}

}  // namespace host
