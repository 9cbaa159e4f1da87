// The mount table read from its text and classed: which mounts are hidden under later ones,
// the root, the pseudo and memory file systems, the images, and the candidates for a letter.
// Linear in the number of mounts (hash look-ups only).
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/host/dosapi/mounts.h"

namespace host {

namespace {

// Undoes the octal escapes (\040 for a blank) of a mountinfo field.
std::string Unescape(std::string_view Field) {
  if (Field.find('\\') == std::string_view::npos) {
    return std::string(Field);
  }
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

// A mount id as the kernel writes it: a number, not too large to index by.
std::optional<std::size_t> IdNumber(std::string_view Id, std::size_t Most) {
  std::size_t Number = 0;
  const auto [End, Fault] = std::from_chars(Id.data(), Id.data() + Id.size(), Number);
  if (Fault != std::errc() || End != Id.data() + Id.size() || Number > Most) {
    return std::nullopt;
  }
  return Number;
}

// Each mount's parent: the last mount with its parent's id, or itself when there is none.
// The kernel's ids are small numbers, looked up by index; other ids (or numbers far above
// the count, as in a container on a busy host) by text.
std::vector<std::size_t> ParentsOf(const std::vector<MountRecord>& Mounts) {
  const std::size_t Count = Mounts.size();
  const std::size_t Most = 4 * Count + 1024;
  constexpr std::uint32_t None = static_cast<std::uint32_t>(-1);
  std::vector<std::size_t> ParentOf(Count);
  std::vector<std::uint32_t> ByNumber(Most + 1, None);
  bool Numbers = true;
  for (std::size_t Index = 0; Index < Count && Numbers; ++Index) {
    const std::optional<std::size_t> Number = IdNumber(Mounts[Index].Id, Most);
    Numbers = Number.has_value();
    if (Numbers) {
      ByNumber[*Number] = static_cast<std::uint32_t>(Index);
    }
  }
  if (Numbers) {
    for (std::size_t Index = 0; Index < Count; ++Index) {
      const std::optional<std::size_t> Number = IdNumber(Mounts[Index].Parent, Most);
      ParentOf[Index] = Number && ByNumber[*Number] != None ? ByNumber[*Number] : Index;
    }
    return ParentOf;
  }
  std::unordered_map<std::string_view, std::size_t> ById;
  ById.reserve(Count);
  for (std::size_t Index = 0; Index < Count; ++Index) {
    ById[Mounts[Index].Id] = Index;
  }
  for (std::size_t Index = 0; Index < Count; ++Index) {
    const auto Parent = ById.find(Mounts[Index].Parent);
    ParentOf[Index] = Parent == ById.end() ? Index : Parent->second;
  }
  return ParentOf;
}

// The mounts that a later mount on the same folder covers: one stacked on it, or one beside
// it under the same parent. ByMountPoint puts the mounts on one folder side by side.
std::vector<bool> MountsCovered(const std::vector<MountRecord>& Mounts,
                                const std::vector<std::size_t>& ParentOf,
                                const std::vector<std::size_t>& ByMountPoint) {
  std::vector<bool> Over(Mounts.size(), false);
  for (std::size_t Index = 0; Index < Mounts.size(); ++Index) {
    if (ParentOf[Index] != Index &&
        Mounts[ParentOf[Index]].MountPoint == Mounts[Index].MountPoint) {
      Over[ParentOf[Index]] = true;
    }
  }
  // Of the mounts on one folder under one parent, all but the last are covered.
  std::vector<std::size_t> Beside;
  for (std::size_t First = 0; First < ByMountPoint.size();) {
    std::size_t End = First + 1;
    while (End < ByMountPoint.size() &&
           Mounts[ByMountPoint[End]].MountPoint == Mounts[ByMountPoint[First]].MountPoint) {
      ++End;
    }
    if (End - First > 1) {
      Beside.assign(ByMountPoint.begin() + First, ByMountPoint.begin() + End);
      std::sort(Beside.begin(), Beside.end(), [&](std::size_t One, std::size_t Other) {
        return Mounts[One].Parent != Mounts[Other].Parent
                   ? Mounts[One].Parent < Mounts[Other].Parent
                   : One < Other;
      });
      for (std::size_t At = 0; At + 1 < Beside.size(); ++At) {
        if (Mounts[Beside[At]].Parent == Mounts[Beside[At + 1]].Parent) {
          Over[Beside[At]] = true;
        }
      }
    }
    First = End;
  }
  return Over;
}

// A mount is hidden when a later mount covers it, and so is every mount below a hidden one.
std::vector<bool> HiddenMounts(const std::vector<MountRecord>& Mounts,
                               const std::vector<std::size_t>& ByMountPoint) {
  const std::size_t Count = Mounts.size();
  const std::vector<std::size_t> ParentOf = ParentsOf(Mounts);
  const std::vector<bool> Over = MountsCovered(Mounts, ParentOf, ByMountPoint);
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
      const std::size_t Above = ParentOf[At];
      if (Above == At) {
        break;
      }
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

std::vector<std::size_t> MountPointOrder(const std::vector<MountRecord>& Mounts) {
  std::vector<std::size_t> Order(Mounts.size());
  std::iota(Order.begin(), Order.end(), std::size_t{0});
  std::sort(Order.begin(), Order.end(), [&](std::size_t One, std::size_t Other) {
    const int Compared = Mounts[One].MountPoint.compare(Mounts[Other].MountPoint);
    return Compared != 0 ? Compared < 0 : One < Other;
  });
  return Order;
}

std::vector<MountKind> ClassifyMounts(const std::vector<MountRecord>& Mounts,
                                      const std::vector<std::size_t>& ByMountPoint) {
  const std::vector<bool> Hidden = HiddenMounts(Mounts, ByMountPoint);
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
  Mounts.reserve(MountInfo.size() / 64);  // a mountinfo line is rarely shorter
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
    MountRecord& Mount = Mounts.emplace_back();
    Mount.Id = Fields[0];
    Mount.Parent = Fields[1];
    Mount.Device = Fields[2];
    Mount.Root = Unescape(Fields[3]);
    Mount.MountPoint = Unescape(Fields[4]);
    Mount.ReadOnly = Fields[5] == "ro" || Fields[5].starts_with("ro,");
    Mount.Type = *(Dash + 1);
    Mount.Source = Fields.end() - Dash > 2 ? Unescape(*(Dash + 2)) : std::string();
  }
  return Mounts;
}

}  // namespace host
