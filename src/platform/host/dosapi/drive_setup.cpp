// The drive table of a run, taken from the host: KALMEX_DRIVES and /proc/self/mountinfo,
// with every look at a folder or a mount made within the deadline, the mounts side by side.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "platform/host/dosapi/mounts.h"
#include "platform/host/pc/machine.h"

namespace host {

namespace {

// Looks at this many mount points at a time, each on a thread of its own.
constexpr std::size_t MostLooksAtOnce = 64;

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

// Every mount point looked at, a batch at a time, each batch within one deadline.
std::unordered_map<std::string, MountProbe> LookAtMountPoints(
    const std::vector<std::string>& Points, std::chrono::milliseconds Deadline) {
  std::unordered_map<std::string, MountProbe> Looked;
  for (std::size_t First = 0; First < Points.size(); First += MostLooksAtOnce) {
    const std::size_t End = std::min(Points.size(), First + MostLooksAtOnce);
    std::vector<HostCall<MountProbe>> Calls;
    for (std::size_t Index = First; Index < End; ++Index) {
      const std::string& Path = Points[Index];
      Calls.push_back(StartHostCall<MountProbe>(Path, [Path] { return LookAtMountPoint(Path); }));
    }
    const auto Until = std::chrono::steady_clock::now() + Deadline;
    for (std::size_t Index = First; Index < End; ++Index) {
      MountProbe Got;
      if (AwaitHostCall(Calls[Index - First], Until, Got) != HostCallEnd::Answered) {
        Got = MountProbe{false, true, true, 1};
      }
      Looked.try_emplace(Points[Index], Got);
    }
  }
  return Looked;
}

// The host path that each pinned folder resolves to ("" for a drive without a medium); a
// folder that does not answer makes its drive not answering.
std::vector<std::string> ResolvePinnedFolders(std::vector<DriveMapping>& Pinned,
                                              std::chrono::milliseconds Deadline) {
  std::vector<std::string> Real(Pinned.size());
  for (std::size_t Index = 0; Index < Pinned.size(); ++Index) {
    DriveMapping& Drive = Pinned[Index];
    if (!Drive.Answering || !Drive.HasMedium || Drive.Kind == DriveKind::NoMedium) {
      continue;
    }
    const std::string Folder = Drive.HostPath;
    const HostCallEnd End = CallWithDeadline<std::string>(
        Folder, Deadline,
        [Folder] {
          char* Resolved = realpath(Folder.c_str(), nullptr);
          std::string Path = Resolved != nullptr ? Resolved : "";
          std::free(Resolved);
          return Path;
        },
        Real[Index]);
    Drive.Answering = End == HostCallEnd::Answered;
  }
  return Real;
}

}  // namespace

DriveSetup SetUpDrives(const char* Value, std::chrono::milliseconds Deadline) {
  DriveSetup Setup;
  std::vector<DriveMapping> Pinned;
  Setup.Auto = Value == nullptr;
  if (Value != nullptr && !ParseDriveTable(Value, Pinned, Setup.Error, &Setup.Auto, Deadline)) {
    return Setup;
  }
  std::ifstream In("/proc/self/mountinfo");
  const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const std::vector<MountRecord> Mounts = ParseMountInfo(Text);
  const std::vector<std::string> RealPaths = ResolvePinnedFolders(Pinned, Deadline);
  std::unordered_map<std::string, MountProbe> Looked;
  if (Setup.Auto) {
    Looked = LookAtMountPoints(MountPointsToProbe(Mounts), Deadline);
  }
  Setup.Map = MapDrives(
      Mounts, Pinned, RealPaths, Setup.Auto,
      [&](const std::string& Path) {
        const auto Found = Looked.find(Path);
        return Found == Looked.end() ? MountProbe{} : Found->second;
      },
      Deadline);
  if (StopRequested() != 0) {
    // The run ends at once: what was left unanswered was not waited for.
    Setup.Map.Notices.clear();
  }
  return Setup;
}

}  // namespace host
