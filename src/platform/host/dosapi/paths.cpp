// DOS paths: a drive letter through the drive table, or a host path; both separators; each
// name matched exactly first, then without regard to case; ".." never above a drive's root.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string JoinPath(const std::string& Folder, std::string_view Name) {
  std::string Joined = Folder;
  if (Joined.empty() || Joined.back() != '/') {
    Joined += '/';
  }
  Joined += Name;
  return Joined;
}

// The entry of Folder that Name stands for: Name itself when it exists, else the first one
// (in byte order) that equals it without regard to case, else Name as it is spelled.
std::string MatchName(const std::string& Folder, std::string_view Name) {
  struct stat Status {};
  if (lstat(JoinPath(Folder, Name).c_str(), &Status) == 0) {
    return std::string(Name);
  }
  std::string Match;
  if (DIR* Listing = opendir(Folder.c_str())) {
    while (const dirent* Entry = readdir(Listing)) {
      std::string_view Candidate(Entry->d_name);
      if (SameIgnoringCase(Candidate, Name) && (Match.empty() || Candidate < Match)) {
        Match = Candidate;
      }
    }
    closedir(Listing);
  }
  return Match.empty() ? std::string(Name) : Match;
}

std::string CurrentFolder(const DosState& State) {
  if (!State.Options.CurrentDir.empty()) {
    return State.Options.CurrentDir;
  }
  std::string Folder(4096, '\0');
  if (getcwd(Folder.data(), Folder.size()) == nullptr) {
    return "/";
  }
  Folder.resize(Folder.find('\0'));
  return Folder;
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
    // A relative host path starts in the current folder, which is taken as it is spelled.
    const std::string Current = CurrentFolder(State);
    for (std::string_view Name : SplitNames(Current)) {
      Plan.Base.emplace_back(Name);
    }
  }
  Plan.Rest = std::string(Rest);
  return Plan;
}

std::string WalkPath(const PathPlan& Plan) {
  std::vector<std::string> Names = Plan.Base;  // below the root, as found on the host
  std::string Folder = Plan.Root;
  for (const std::string& Name : Names) {
    Folder = JoinPath(Folder, Name);
  }
  for (std::string_view Name : SplitNames(Plan.Rest)) {
    if (Name == ".") {
      continue;
    }
    if (Name == "..") {
      // At the root ".." stays there, as on DOS.
      if (!Names.empty()) {
        Names.pop_back();
        Folder = Plan.Root;
        for (const std::string& Kept : Names) {
          Folder = JoinPath(Folder, Kept);
        }
      }
      continue;
    }
    Names.push_back(MatchName(Folder, Name));
    Folder = JoinPath(Folder, Names.back());
  }
  return Folder;
}

ResolvedPath ResolvePath(const DosState& State, std::string_view DosPath) {
  const PathPlan Plan = PlanPath(State, DosPath);
  if (Plan.Error != DosError::None) {
    return ResolvedPath{Plan.Error, {}, Plan.Drive};
  }
  return ResolvedPath{DosError::None, WalkPath(Plan), Plan.Drive};
}

bool ParentFolderExists(const std::string& HostPath) {
  const std::size_t Slash = HostPath.find_last_of('/');
  const std::string Parent =
      (Slash == std::string::npos || Slash == 0) ? "/" : HostPath.substr(0, Slash);
  struct stat Status {};
  return stat(Parent.c_str(), &Status) == 0 && S_ISDIR(Status.st_mode);
}

}  // namespace dos_state

std::string ResolveDosPath(std::string_view DosPath) {
  auto Guard = dos_state::DosLockGuard();
  dos_state::ResolvedPath Resolved = dos_state::ResolvePath(dos_state::State(), DosPath);
  return Resolved.Error == DosError::None ? Resolved.HostPath : std::string();
}

}  // namespace host
