// The automatic drive map: letters for the root and the candidates of the mount table, each
// file system once, beside the letters that KALMEX_DRIVES pins; one sort by mount point and
// hash look-ups, so linear but for the sort.
#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "platform/host/dosapi/mounts.h"

namespace host {

namespace {

// The parent folder of an absolute path ("/" for "/a" and "/").
std::string_view ParentFolder(std::string_view Path) {
  const std::size_t Slash = Path.find_last_of('/');
  return Slash == 0 || Slash == std::string_view::npos ? std::string_view("/")
                                                       : Path.substr(0, Slash);
}

// The root: always first. Otherwise the mount of the widest subtree, then by mount point.
bool Prefer(const MountRecord& One, bool OneIsRoot, const MountRecord& Other, bool OtherIsRoot) {
  if (OneIsRoot != OtherIsRoot) {
    return OneIsRoot;
  }
  if (One.Root.size() != Other.Root.size()) {
    return One.Root.size() < Other.Root.size();
  }
  return One.MountPoint < Other.MountPoint;
}

std::string LetterText(char Letter) {
  return std::string(1, Letter) + ":";
}

}  // namespace

DriveMap MapDrives(const std::vector<MountRecord>& Mounts, const std::vector<DriveMapping>& Pinned,
                   const std::vector<std::string>& PinnedRealPaths, bool Auto,
                   const MountProber& Probe, std::chrono::milliseconds Deadline) {
  static const MountRecord NoRootMount{"", "", "", "/", "/", "", "", false};
  const std::vector<MountKind> Kinds = ClassifyMounts(Mounts);
  DriveMap Map;

  // Every shown mount by its folder, for the mount that a pinned folder lies on.
  std::unordered_map<std::string_view, std::size_t> ShownAt;
  ShownAt.reserve(Mounts.size());
  for (std::size_t Index = 0; Index < Mounts.size(); ++Index) {
    if (Kinds[Index] != MountKind::Hidden) {
      ShownAt[Mounts[Index].MountPoint] = Index;
    }
  }
  std::array<bool, 26> Taken{};
  std::unordered_map<std::string_view, char> PinnedDevices;
  std::vector<std::pair<DriveMapping, std::string>> Drives;
  for (std::size_t Index = 0; Index < Pinned.size(); ++Index) {
    Taken[Pinned[Index].Letter - 'A'] = true;
    std::string Type;
    std::string_view Folder;
    if (Index < PinnedRealPaths.size()) {
      Folder = PinnedRealPaths[Index];
    }
    while (!Folder.empty()) {
      const auto Found = ShownAt.find(Folder);
      if (Found != ShownAt.end()) {
        const MountRecord& Mount = Mounts[Found->second];
        Type = Mount.Type;
        PinnedDevices.try_emplace(Mount.Device, Pinned[Index].Letter);
        break;
      }
      Folder = Folder == "/" ? std::string_view() : ParentFolder(Folder);
    }
    Drives.emplace_back(Pinned[Index], Type);
  }

  // The mounts that may take a letter: the root first, then the candidates.
  struct Contender {
    const MountRecord* Mount;
    bool IsRoot;
    MountProbe Looked;
  };
  std::vector<Contender> Contenders;
  const auto RootAt = std::find(Kinds.begin(), Kinds.end(), MountKind::Root);
  Contenders.push_back(
      {RootAt == Kinds.end() ? &NoRootMount : &Mounts[RootAt - Kinds.begin()], true, MountProbe{}});
  for (std::size_t Index = 0; Index < Mounts.size(); ++Index) {
    if (Kinds[Index] == MountKind::Candidate) {
      Contenders.push_back({&Mounts[Index], false, MountProbe{}});
    }
  }
  const auto Qualifies = [](const Contender& One) {
    return One.IsRoot || !One.Looked.Answered ||
           (One.Looked.Readable && One.Looked.IsFolder && One.Looked.TotalBlocks > 0);
  };
  // Each file system's one mount that may take its letter.
  std::unordered_map<std::string_view, std::size_t> Chosen;
  if (Auto) {
    for (std::size_t Index = 0; Index < Contenders.size(); ++Index) {
      Contender& One = Contenders[Index];
      One.Looked = Probe(One.Mount->MountPoint);
      if (PinnedDevices.contains(One.Mount->Device) || !Qualifies(One)) {
        continue;
      }
      const auto [Best, New] = Chosen.try_emplace(One.Mount->Device, Index);
      const Contender& Other = Contenders[Best->second];
      if (!New && Prefer(*One.Mount, One.IsRoot, *Other.Mount, Other.IsRoot)) {
        Best->second = Index;
      }
    }
  }
  std::vector<std::size_t> Order;
  Order.reserve(Chosen.size());
  for (const auto& [Device, Index] : Chosen) {
    Order.push_back(Index);
  }
  std::sort(Order.begin(), Order.end(), [&](std::size_t One, std::size_t Other) {
    const Contender& A = Contenders[One];
    const Contender& B = Contenders[Other];
    return A.IsRoot != B.IsRoot ? A.IsRoot : A.Mount->MountPoint < B.Mount->MountPoint;
  });
  std::unordered_map<std::string_view, std::string> DeviceShownAs;  // "D:" or the mount point
  std::vector<std::string> PastZ;
  std::size_t Letter = 2;  // C:
  for (const std::size_t Index : Order) {
    const Contender& One = Contenders[Index];
    while (Letter < Taken.size() && Taken[Letter]) {
      ++Letter;
    }
    if (Letter >= Taken.size()) {
      DeviceShownAs[One.Mount->Device] = One.Mount->MountPoint;
      Map.Unlettered.push_back({One.Mount->MountPoint, One.Mount->Type, Unlettered::PastZ, ""});
      PastZ.push_back("kalmex: " + PrintableText(One.Mount->MountPoint) +
                      " has no drive letter (C: to Z: are taken); pin it in KALMEX_DRIVES");
      continue;
    }
    Taken[Letter] = true;
    DriveMapping Drive;
    Drive.Letter = static_cast<char>('A' + Letter);
    Drive.HostPath = One.Mount->MountPoint;
    Drive.Kind = IsCdRomType(One.Mount->Type) ? DriveKind::CdRom : DriveKind::FixedDisk;
    Drive.Answering = One.Looked.Answered;
    Drive.MountPoint = true;
    DeviceShownAs[One.Mount->Device] = LetterText(Drive.Letter);
    Drives.emplace_back(Drive, One.Mount->Type);
  }

  // Every other mount, with why it has no letter.
  for (std::size_t Index = 0; Index < Contenders.size(); ++Index) {
    const Contender& One = Contenders[Index];
    const auto Best = Chosen.find(One.Mount->Device);
    if (One.Mount == &NoRootMount || (Best != Chosen.end() && Best->second == Index)) {
      continue;
    }
    UnletteredMount Left{One.Mount->MountPoint, One.Mount->Type, Unlettered::NotListed, ""};
    const auto PinnedDevice = PinnedDevices.find(One.Mount->Device);
    if (PinnedDevice != PinnedDevices.end()) {
      Left.Reason = Unlettered::Duplicate;
      Left.SameAs = LetterText(PinnedDevice->second);
    } else if (!Auto) {
      Left.Reason = Unlettered::NotListed;
    } else if (!Qualifies(One)) {
      Left.Reason = !One.Looked.Readable   ? Unlettered::Unreadable
                    : !One.Looked.IsFolder ? Unlettered::NotAFolder
                                           : Unlettered::ZeroSize;
    } else {
      Left.Reason = Unlettered::Duplicate;
      Left.SameAs = DeviceShownAs[One.Mount->Device];
    }
    Map.Unlettered.push_back(std::move(Left));
  }
  for (std::size_t Index = 0; Index < Mounts.size(); ++Index) {
    const MountKind Kind = Kinds[Index];
    if (Kind == MountKind::Pseudo || Kind == MountKind::Image || Kind == MountKind::Hidden) {
      Map.Unlettered.push_back({Mounts[Index].MountPoint, Mounts[Index].Type,
                                Kind == MountKind::Pseudo  ? Unlettered::Pseudo
                                : Kind == MountKind::Image ? Unlettered::Image
                                                           : Unlettered::MountedOver,
                                ""});
    }
  }
  std::stable_sort(Map.Unlettered.begin(), Map.Unlettered.end(),
                   [](const UnletteredMount& One, const UnletteredMount& Other) {
                     return One.MountPoint < Other.MountPoint;
                   });

  std::sort(Drives.begin(), Drives.end(), [](const auto& One, const auto& Other) {
    return One.first.Letter < Other.first.Letter;
  });
  for (auto& [Drive, Type] : Drives) {
    if (!Drive.Answering) {
      Map.Notices.push_back(DriveNotAnsweringNotice(Drive, Deadline));
    }
    Map.Drives.push_back(std::move(Drive));
    Map.Types.push_back(std::move(Type));
  }
  Map.Notices.insert(Map.Notices.end(), PastZ.begin(), PastZ.end());
  return Map;
}

}  // namespace host
