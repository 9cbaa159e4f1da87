// The mount table read from its text and classed: which mounts are hidden under later ones,
// the root, the pseudo and memory file systems, the images, and the candidates for a letter.
// Linear in the number of mounts (hash look-ups only).
#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/host/dosapi/mounts.h"

namespace host {

namespace {

// Undoes the octal escapes (\040 for a blank) of a mountinfo field.
std::string Unescape(std::string_view Field) {
  std::string Plain;
  Plain.reserve(Field.size());
  for (std::size_t Index = 0; Index < Field.size(); ++Index) {
    if (Field[Index] == '\\' && Index + 3 < Field.size()) {
      const std::string_view Digits = Field.substr(Index + 1, 3);
      if (std::all_of(Digits.begin(), Digits.end(), [](char C) { return C >= '0' && C <= '7'; })) {
        Plain +=
            static_cast<char>((Digits[0] - '0') * 64 + (Digits[1] - '0') * 8 + (Digits[2] - '0'));
        Index += 3;
        continue;
      }
    }
    Plain += Field[Index];
  }
  return Plain;
}

template <std::size_t Count>
bool IsOneOf(std::string_view Type, const std::array<std::string_view, Count>& Types) {
  return std::find(Types.begin(), Types.end(), Type) != Types.end();
}

// Read-only images, whatever they are mounted from.
bool IsImageType(std::string_view Type) {
  static constexpr std::array<std::string_view, 7> Images = {
      "squashfs",          "erofs", "cramfs", "romfs", "fuse.snapfuse", "fuse.squashfuse",
      "fuse.squashfuse_ll"};
  return IsOneOf(Type, Images);
}

bool FromLoopDevice(const MountRecord& Mount) {
  return Mount.Source.starts_with("/dev/loop") || Mount.Device.starts_with("7:");
}

// A mount is hidden under a later mount on the same folder (stacked on it, or beside it under
// the same parent), and so is every mount below a hidden one.
std::vector<bool> HiddenMounts(const std::vector<MountRecord>& Mounts) {
  const std::size_t Count = Mounts.size();
  std::unordered_map<std::string_view, std::size_t> ById;
  ById.reserve(Count);
  for (std::size_t Index = 0; Index < Count; ++Index) {
    ById[Mounts[Index].Id] = Index;
  }
  std::vector<bool> Over(Count, false);
  std::unordered_map<std::string, std::size_t> LastAt;  // parent and folder: the last mount
  LastAt.reserve(Count);
  for (std::size_t Index = 0; Index < Count; ++Index) {
    const MountRecord& Mount = Mounts[Index];
    const auto Parent = ById.find(Mount.Parent);
    if (Parent != ById.end() && Parent->second != Index &&
        Mounts[Parent->second].MountPoint == Mount.MountPoint) {
      Over[Parent->second] = true;
    }
    const auto [Last, New] =
        LastAt.try_emplace(Mount.Parent + std::string(1, '\0') + Mount.MountPoint, Index);
    if (!New) {
      Over[Last->second] = true;
      Last->second = Index;
    }
  }
  // Below a hidden mount nothing shows either; a mount stacked on a hidden one sits where
  // that one sat. Each chain of parents is walked once, its answer kept for all on it.
  enum class Place : char { Unknown, Reached, Unreached, Walking };
  std::vector<Place> Where(Count, Place::Unknown);
  std::vector<std::size_t> Chain;
  for (std::size_t Start = 0; Start < Count; ++Start) {
    Chain.clear();
    std::size_t At = Start;
    Place Answer = Place::Reached;
    while (Where[At] == Place::Unknown) {
      Where[At] = Place::Walking;
      Chain.push_back(At);
      const auto Parent = ById.find(Mounts[At].Parent);
      if (Parent == ById.end() || Parent->second == At) {
        break;
      }
      const std::size_t Above = Parent->second;
      if (Over[Above] && Mounts[Above].MountPoint != Mounts[At].MountPoint) {
        Answer = Place::Unreached;
        break;
      }
      At = Above;
    }
    if (Where[At] == Place::Reached || Where[At] == Place::Unreached) {
      Answer = Where[At];  // a place found before (a loop in the table counts as reached)
    }
    for (const std::size_t Each : Chain) {
      Where[Each] = Answer;
    }
  }
  std::vector<bool> Hidden(Count);
  for (std::size_t Index = 0; Index < Count; ++Index) {
    Hidden[Index] = Over[Index] || Where[Index] == Place::Unreached;
  }
  return Hidden;
}

}  // namespace

// File systems that hold no files of their own, or only in memory.
bool IsPseudoType(std::string_view Type) {
  static constexpr std::array<std::string_view, 36> Pseudo = {
      "proc",       "sysfs",      "tmpfs",      "devtmpfs",  "devpts",      "cgroup",
      "cgroup2",    "mqueue",     "securityfs", "debugfs",   "tracefs",     "pstore",
      "bpf",        "configfs",   "fusectl",    "hugetlbfs", "autofs",      "binfmt_misc",
      "efivarfs",   "rpc_pipefs", "nsfs",       "ramfs",     "selinuxfs",   "nfsd",
      "fuse.lxcfs", "rootfs",     "overlay",    "aufs",      "fuse.portal", "fuse.gvfsd-fuse",
      "smackfs",    "xenfs",      "binder",     "devfs",     "usbfs",       "zonefs"};
  return IsOneOf(Type, Pseudo);
}

bool IsCdRomType(std::string_view Type) {
  return Type == "iso9660" || Type == "udf";
}

std::vector<MountKind> ClassifyMounts(const std::vector<MountRecord>& Mounts) {
  const std::vector<bool> Hidden = HiddenMounts(Mounts);
  std::vector<MountKind> Kinds(Mounts.size(), MountKind::Candidate);
  std::optional<std::size_t> Root;
  for (std::size_t Index = 0; Index < Mounts.size(); ++Index) {
    const MountRecord& Mount = Mounts[Index];
    MountKind& Kind = Kinds[Index];
    if (Hidden[Index]) {
      Kind = MountKind::Hidden;
    } else if (Mount.MountPoint == "/") {
      if (Root) {
        Kinds[*Root] = MountKind::Hidden;  // the later one shows
      }
      Root = Index;
      Kind = MountKind::Root;
    } else if (IsPseudoType(Mount.Type)) {
      Kind = MountKind::Pseudo;
    } else if (IsImageType(Mount.Type) ||
               (Mount.ReadOnly && FromLoopDevice(Mount) && !IsCdRomType(Mount.Type))) {
      Kind = MountKind::Image;
    }
  }
  return Kinds;
}

std::vector<MountRecord> ParseMountInfo(std::string_view MountInfo) {
  std::vector<MountRecord> Mounts;
  std::vector<std::string_view> Fields;
  while (!MountInfo.empty()) {
    const std::size_t End = MountInfo.find('\n');
    const std::string_view Line = MountInfo.substr(0, End);
    MountInfo.remove_prefix(End == std::string_view::npos ? MountInfo.size() : End + 1);
    Fields.clear();
    for (std::size_t Start = 0; Start < Line.size();) {
      const std::size_t Blank = std::min(Line.find(' ', Start), Line.size());
      if (Blank > Start) {
        Fields.push_back(Line.substr(Start, Blank - Start));
      }
      Start = Blank + 1;
    }
    const auto Dash = std::find(Fields.begin(), Fields.end(), "-");
    if (Dash == Fields.end() || Dash - Fields.begin() < 6 || Fields.end() - Dash < 2) {
      continue;
    }
    MountRecord Mount;
    Mount.Id = Fields[0];
    Mount.Parent = Fields[1];
    Mount.Device = Fields[2];
    Mount.Root = Unescape(Fields[3]);
    Mount.MountPoint = Unescape(Fields[4]);
    Mount.ReadOnly = Fields[5] == "ro" || Fields[5].starts_with("ro,");
    Mount.Type = *(Dash + 1);
    Mount.Source = Fields.end() - Dash > 2 ? Unescape(*(Dash + 2)) : std::string();
    Mounts.push_back(std::move(Mount));
  }
  return Mounts;
}

std::vector<std::string> MountPointsToProbe(const std::vector<MountRecord>& Mounts) {
  const std::vector<MountKind> Kinds = ClassifyMounts(Mounts);
  std::vector<std::string> Points{"/"};
  for (std::size_t Index = 0; Index < Mounts.size(); ++Index) {
    if (Kinds[Index] == MountKind::Candidate) {
      Points.push_back(Mounts[Index].MountPoint);
    }
  }
  return Points;
}

}  // namespace host
