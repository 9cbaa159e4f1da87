// The drive table of a run, taken from the host: KALMEX_DRIVES and /proc/self/mountinfo. The
// looks at the pinned folders and at the mounts that would take a letter are made side by
// side, and all of them within one deadline, however many mounts there are.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/host/dosapi/mounts.h"
#include "platform/host/pc/machine.h"

namespace host {

namespace {

MountProbe LookAtMountPoint(const std::string& Path) {
  MountProbe Looked;
  struct stat Status {};
  struct statvfs FileSystem {};
  if (stat(Path.c_str(), &Status) != 0 || statvfs(Path.c_str(), &FileSystem) != 0) {
    Looked.Readable = false;
    return Looked;
  }
  Looked.IsFolder = S_ISDIR(Status.st_mode);
  Looked.TotalBlocks = FileSystem.f_blocks;
  return Looked;
}

// A host path with "." and ".." taken off by its names alone, from Folder when relative.
std::string LexicalPath(std::string Path, const std::string& Folder) {
  std::replace(Path.begin(), Path.end(), '\\', '/');
  if (!Path.starts_with('/')) {
    Path = Folder + "/" + Path;
  }
  std::vector<std::string_view> Names;
  const std::string_view Whole(Path);
  for (std::size_t Start = 0; Start < Whole.size();) {
    const std::size_t End = std::min(Whole.find('/', Start), Whole.size());
    const std::string_view Name = Whole.substr(Start, End - Start);
    if (Name == "..") {
      if (!Names.empty()) {
        Names.pop_back();
      }
    } else if (!Name.empty() && Name != ".") {
      Names.push_back(Name);
    }
    Start = End + 1;
  }
  std::string Plain;
  for (const std::string_view Name : Names) {
    Plain += "/";
    Plain += Name;
  }
  return Plain.empty() ? "/" : Plain;
}

// What the looks have answered; shared with them, since a look may end after the setup.
struct Answers {
  std::mutex Mutex;
  std::condition_variable Came;
  std::vector<std::pair<std::string, MountProbe>> Mounts;
  std::vector<std::pair<std::size_t, std::string>> RealPaths;  // pinned drive, where it leads
};

// The looks of a drive setup under way, and what they found.
struct Looks {
  std::shared_ptr<Answers> Got = std::make_shared<Answers>();
  std::unordered_map<std::string, MountProbe> Known;
  std::unordered_set<std::string> Asked;
  std::vector<bool> PinPending;
  std::size_t Pending = 0;
  bool TimeUp = false;
  bool MapStale = true;  // an answer differs from what the last map took for granted
};

// Resolves each pinned folder that answered so far, on a host call of its own.
void StartPinLooks(const std::vector<DriveMapping>& Pinned, Looks& Under) {
  Under.PinPending.assign(Pinned.size(), false);
  for (std::size_t Index = 0; Index < Pinned.size(); ++Index) {
    const DriveMapping& Drive = Pinned[Index];
    if (!Drive.Answering || !Drive.HasMedium || Drive.Kind == DriveKind::NoMedium) {
      continue;
    }
    Under.PinPending[Index] = true;
    ++Under.Pending;
    StartHostCall<bool>(Drive.HostPath, [Got = Under.Got, Folder = Drive.HostPath, Index] {
      char* Resolved = realpath(Folder.c_str(), nullptr);
      const std::string Path = Resolved != nullptr ? Resolved : "";
      std::free(Resolved);
      const std::lock_guard<std::mutex> Lock(Got->Mutex);
      Got->RealPaths.emplace_back(Index, Path);
      Got->Came.notify_all();
      return true;
    });
  }
}

void StartMountLook(const std::string& MountPoint, Looks& Under) {
  if (!Under.Asked.insert(MountPoint).second) {
    return;
  }
  ++Under.Pending;
  StartHostCall<bool>(MountPoint, [Got = Under.Got, MountPoint] {
    const MountProbe Looked = LookAtMountPoint(MountPoint);
    const std::lock_guard<std::mutex> Lock(Got->Mutex);
    Got->Mounts.emplace_back(MountPoint, Looked);
    Got->Came.notify_all();
    return true;
  });
}

// Waits until every look has answered, one answer may change the map (a pinned folder
// resolved, a mount that takes no letter), Until has passed or a stop is asked for.
void AwaitLooks(Looks& Under, std::vector<std::string>& RealPaths,
                std::chrono::steady_clock::time_point Until) {
  Answers& Got = *Under.Got;
  std::unique_lock<std::mutex> Lock(Got.Mutex);
  for (;;) {
    bool Changes = false;
    for (auto& [Index, Path] : Got.RealPaths) {
      Under.PinPending[Index] = false;
      if (!Path.empty() && Path != RealPaths[Index]) {
        RealPaths[Index] = std::move(Path);
        Changes = true;
      }
    }
    for (auto& [MountPoint, Looked] : Got.Mounts) {
      Changes = Changes || !CanTakeLetter(Looked);
      Under.Known.insert_or_assign(std::move(MountPoint), Looked);
    }
    Under.MapStale = Under.MapStale || Changes;
    Under.Pending -= Got.RealPaths.size() + Got.Mounts.size();
    Got.RealPaths.clear();
    Got.Mounts.clear();
    if (Changes || Under.Pending == 0) {
      return;
    }
    const auto Now = std::chrono::steady_clock::now();
    if (Now >= Until || StopDue() != 0) {
      Under.TimeUp = true;
      Under.MapStale = true;
      return;
    }
    Got.Came.wait_for(Lock, std::min<std::chrono::steady_clock::duration>(
                                Until - Now, host_call::StopPollInterval));
  }
}

// What did not answer in time: the pinned drives are not answering, the mounts are silent.
void GiveUpOnLooks(Looks& Under, std::vector<DriveMapping>& Pinned) {
  for (std::size_t Index = 0; Index < Pinned.size(); ++Index) {
    if (Under.PinPending[Index]) {
      Pinned[Index].Answering = false;
    }
  }
  for (const std::string& MountPoint : Under.Asked) {
    Under.Known.try_emplace(MountPoint, MountProbe{false, true, true, 1});
  }
  Under.Pending = 0;
}

// The folders of the board known at the start: GTPATH when it is a host path, and the
// working folder.
std::vector<std::string> BoardFoldersOfThisRun() {
  std::vector<std::string> Folders;
  char* Here = getcwd(nullptr, 0);
  const std::string Working = Here != nullptr ? Here : "";
  std::free(Here);
  const char* Home = std::getenv("GTPATH");
  const bool HasLetter = Home != nullptr && Home[0] != '\0' && Home[1] == ':';
  if (Home != nullptr && Home[0] != '\0' && !HasLetter &&
      (Home[0] == '/' || Home[0] == '\\' || !Working.empty())) {
    Folders.push_back(LexicalPath(Home, Working));
  }
  if (!Working.empty()) {
    Folders.push_back(Working);
  }
  return Folders;
}

// The text of /proc/self/mountinfo ("" when it cannot be read). Read into a buffer that is
// not cleared first and grows seldom: on a host with thousands of mounts the pages it
// touches cost as much as the parse.
struct MountTableText {
  std::unique_ptr<char[]> Bytes;
  std::size_t Size = 0;
  std::string_view View() const { return {Bytes.get(), Size}; }
};

MountTableText ReadMountTable() {
  MountTableText Text;
  const int Table = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (Table < 0) {
    return Text;
  }
  std::size_t Capacity = std::size_t{1} << 20;
  Text.Bytes.reset(new char[Capacity]);
  for (;;) {
    if (Text.Size == Capacity) {
      std::unique_ptr<char[]> Larger(new char[Capacity * 2]);
      std::memcpy(Larger.get(), Text.Bytes.get(), Text.Size);
      Text.Bytes = std::move(Larger);
      Capacity *= 2;
    }
    const ssize_t Got = read(Table, Text.Bytes.get() + Text.Size, Capacity - Text.Size);
    if (Got <= 0) {
      break;
    }
    Text.Size += static_cast<std::size_t>(Got);
  }
  close(Table);
  return Text;
}

// The map of Mounts beside the Pinned drives, made again while the looks' answers change it;
// a look that answers as the map took for granted (a folder with blocks) changes nothing.
// Every look, at a pinned folder or a mount, ends within one Deadline.
DriveMap MapWhileAnswersCome(const std::vector<MountRecord>& Mounts,
                             std::vector<DriveMapping>& Pinned, bool Auto,
                             const std::vector<std::string>& BoardFolders,
                             std::chrono::milliseconds Deadline) {
  // Until a pinned folder is resolved, the table judges where it lies by its name alone.
  std::vector<std::string> RealPaths;
  RealPaths.reserve(Pinned.size());
  for (const DriveMapping& Drive : Pinned) {
    RealPaths.push_back(Drive.HostPath.empty() ? "" : LexicalPath(Drive.HostPath, "/"));
  }
  const auto Until = std::chrono::steady_clock::now() + Deadline;
  Looks Under;
  StartPinLooks(Pinned, Under);
  DriveMap Map;
  while (Under.MapStale) {
    Under.MapStale = false;
    std::vector<std::string> Wanted;
    const MountProber Probe = [&](const std::string& MountPoint) {
      const auto Found = Under.Known.find(MountPoint);
      if (Found != Under.Known.end()) {
        return Found->second;
      }
      if (Under.TimeUp) {
        return MountProbe{false, true, true, 1};
      }
      Wanted.push_back(MountPoint);
      return MountProbe{};  // for now as one that takes its letter
    };
    Map = MapDrives(Mounts, Pinned, RealPaths, Auto, Probe, Deadline, BoardFolders);
    for (const std::string& MountPoint : Wanted) {
      StartMountLook(MountPoint, Under);
    }
    while (Under.Pending > 0 && !Under.MapStale) {
      AwaitLooks(Under, RealPaths, Until);
    }
    if (Under.TimeUp) {
      GiveUpOnLooks(Under, Pinned);
    }
  }
  return Map;
}

}  // namespace

DriveSetup SetUpDrivesFrom(std::string_view MountInfo, const char* Value,
                           const std::vector<std::string>& BoardFolders,
                           std::chrono::milliseconds Deadline) {
  DriveSetup Setup;
  std::vector<DriveMapping> Pinned;
  Setup.Auto = Value == nullptr;
  if (Value != nullptr && !ParseDriveTable(Value, Pinned, Setup.Error, &Setup.Auto, Deadline)) {
    return Setup;
  }
  Setup.Map =
      MapWhileAnswersCome(ParseMountInfo(MountInfo), Pinned, Setup.Auto, BoardFolders, Deadline);
  if (StopRequested() != 0) {
    // The run ends at once: what was left unanswered was not waited for.
    Setup.Map.Notices.clear();
  }
  return Setup;
}

DriveSetup SetUpDrives(const char* Value, std::chrono::milliseconds Deadline) {
  const MountTableText Text = ReadMountTable();
  return SetUpDrivesFrom(Text.View(), Value, BoardFoldersOfThisRun(), Deadline);
}

}  // namespace host
