// The mount table read and classed, and the automatic drive map, in time linear in the
// number of mounts (hash look-ups, one sort by mount point).
#include "platform/host/dosapi/mounts.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <utility>

namespace host {

namespace {

// Undoes the octal escapes (\040 for a blank) of a mountinfo field.
std::string Unescape(std::string_view Field) {
  std::string Plain;
  Plain.reserve(Field.size());
  for (std::size_t Index = 0; Index < Field.size(); ++Index) {
    // A backslash opens an escape only when three octal digits follow it inside the field;
    // anything else is copied as it stands. \040 gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
    if (Field[Index] == '\\' && Index + 3 < Field.size()) {
      const std::string_view Digits = Field.substr(Index + 1, 3);
      if (std::all_of(Digits.begin(), Digits.end(), [](char C) { return C >= '0' && C <= '7'; })) {
        Plain +=
            static_cast<char>((Digits[0] - '0') * 64 + (Digits[1] - '0') * 8 + (Digits[2] - '0'));
        // Leaves Index on the last digit, so that the loop's own step moves on to the byte after
        // the escape.
        Index += 3;
        continue;
      }
    }
    Plain += Field[Index];
  }
  return Plain;
}

// Compares whole names with regard to case, so a fuse type matches only when its full name is in
// the list.
template <std::size_t Count>
bool IsOneOf(std::string_view Type, const std::array<std::string_view, Count>& Types) {
  return std::find(Types.begin(), Types.end(), Type) != Types.end();
}

// File systems that hold no files of their own, or only in memory.
bool IsPseudoType(std::string_view Type) {
  // The count is part of the array's type: a name added without raising it does not compile.
  static constexpr std::array<std::string_view, 36> Pseudo = {
      "proc",       "sysfs",      "tmpfs",      "devtmpfs",  "devpts",      "cgroup",
      "cgroup2",    "mqueue",     "securityfs", "debugfs",   "tracefs",     "pstore",
      "bpf",        "configfs",   "fusectl",    "hugetlbfs", "autofs",      "binfmt_misc",
      "efivarfs",   "rpc_pipefs", "nsfs",       "ramfs",     "selinuxfs",   "nfsd",
      "fuse.lxcfs", "rootfs",     "overlay",    "aufs",      "fuse.portal", "fuse.gvfsd-fuse",
      "smackfs",    "xenfs",      "binder",     "devfs",     "usbfs",       "zonefs"};
  return IsOneOf(Type, Pseudo);
}

// Read-only images, whatever they are mounted from.
bool IsImageType(std::string_view Type) {
  static constexpr std::array<std::string_view, 7> Images = {
      "squashfs",          "erofs", "cramfs", "romfs", "fuse.snapfuse", "fuse.squashfuse",
      "fuse.squashfuse_ll"};
  return IsOneOf(Type, Images);
}

bool IsCdRomType(std::string_view Type) {
  return Type == "iso9660" || Type == "udf";
}

// Either sign is enough, as the source may be spelled another way. The colon in the device test
// keeps out a number such as 70:1.
bool FromLoopDevice(const MountRecord& Mount) {
  return Mount.Source.starts_with("/dev/loop") || Mount.Device.starts_with("7:");
}

enum class MountKind { Root, Candidate, Pseudo, Image, Hidden };

// A mount is hidden under a later mount on the same folder (stacked on it, or beside it under
// the same parent), and so is every mount below a hidden one.
std::vector<bool> HiddenMounts(const std::vector<MountRecord>& Mounts) {
  const std::size_t Count = Mounts.size();
  // The keys are views into the Id strings of Mounts, so the records must stay in place while the
  // map is used. When an id occurs twice, the later record wins.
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
    // A stacked mount names the one it covers as its parent and has the same folder. The index
    // test keeps a record that is its own parent from hiding itself.
    if (Parent != ById.end() && Parent->second != Index &&
        Mounts[Parent->second].MountPoint == Mount.MountPoint) {
      Over[Parent->second] = true;
    }
    // Finds the mounts that lie side by side: same parent, same folder. The NUL keeps the two
    // parts of the key apart, and is built by count because a "\0" literal would append nothing.
    const auto [Last, New] =
        LastAt.try_emplace(Mount.Parent + std::string(1, '\0') + Mount.MountPoint, Index);
    if (!New) {
      Over[Last->second] = true;
      // Moves the entry on, so that a third mount hides the second: of three on one folder under
      // one parent, only the last stays unmarked here.
      Last->second = Index;
    }
  }
  // Below a hidden mount nothing shows either; a mount stacked on a hidden one sits where
  // that one sat. Each chain of parents is walked once, its answer kept for all on it.
  enum class Place : char { Unknown, Reached, Unreached, Walking };
  // For example, mount 2 is at /mnt, and mounts 3 at /mnt/a and 4 at /mnt both have 2 as parent.
  // Mount 2 is marked in Over by 4. Mount 3 lies below it in another folder and is unreached;
  // mount 4 has the same folder, so its walk goes on through 2 to the top and it is reached.
  std::vector<Place> Where(Count, Place::Unknown);
  std::vector<std::size_t> Chain;
  for (std::size_t Start = 0; Start < Count; ++Start) {
    Chain.clear();
    std::size_t At = Start;
    Place Answer = Place::Reached;
    while (Where[At] == Place::Unknown) {
      // Set before the step to the parent, so that a loop of parents ends the walk when it comes
      // back to this mount.
      Where[At] = Place::Walking;
      Chain.push_back(At);
      const auto Parent = ById.find(Mounts[At].Parent);
      // The top of the chain: the parent is not in the table, or the mount is its own parent.
      // Nothing above can hide it, so the answer stays Reached.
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
    // Replaces every Walking mark, which a later walk would otherwise take for a loop and so for
    // reached.
    for (const std::size_t Each : Chain) {
      Where[Each] = Answer;
    }
  }
  std::vector<bool> Hidden(Count);
  for (std::size_t Index = 0; Index < Count; ++Index) {
    // Both tests are needed: the lower of two stacked mounts can be reached itself and still be
    // covered.
    Hidden[Index] = Over[Index] || Where[Index] == Place::Unreached;
  }
  return Hidden;
}

// The order of the tests decides. Hidden comes first, so a covered mount is never the root or a
// candidate; the root comes before the type tests, so an overlay at "/" is the root and not a
// pseudo file system.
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
      // Keeps at most one Root in the result; MapDrives takes the first it finds and relies on
      // there being no other.
      if (Root) {
        Kinds[*Root] = MountKind::Hidden;  // the later one shows
      }
      Root = Index;
      Kind = MountKind::Root;
    } else if (IsPseudoType(Mount.Type)) {
      Kind = MountKind::Pseudo;
    } else if (IsImageType(Mount.Type) ||
               (Mount.ReadOnly && FromLoopDevice(Mount) && !IsCdRomType(Mount.Type))) {
      // A read-only ext4 from a loop device ends here; the same mount writable, or a read-only
      // iso9660 from a loop device, stays a candidate.
      Kind = MountKind::Image;
    }
  }
  return Kinds;
}

// The parent folder of an absolute path ("/" for "/a" and "/").
std::string_view ParentFolder(std::string_view Path) {
  // "/srv/data" gives "/srv", then "/". The result is never empty, so a caller that climbs has to
  // stop at "/" itself.
  const std::size_t Slash = Path.find_last_of('/');
  return Slash == 0 || Slash == std::string_view::npos ? std::string_view("/")
                                                       : Path.substr(0, Slash);
}

// The root: always first. Otherwise the mount of the widest subtree, then by mount point.
bool Prefer(const MountRecord& One, bool OneIsRoot, const MountRecord& Other, bool OtherIsRoot) {
  if (OneIsRoot != OtherIsRoot) {
    return OneIsRoot;
  }
  // The length of the subtree path stands for its width: "/" (1) goes before "/home" (5).
  if (One.Root.size() != Other.Root.size()) {
    return One.Root.size() < Other.Root.size();
  }
  return One.MountPoint < Other.MountPoint;
}

std::string LetterText(char Letter) {
  return std::string(1, Letter) + ":";
}

}  // namespace

std::vector<MountRecord> ParseMountInfo(std::string_view MountInfo) {
  std::vector<MountRecord> Mounts;
  std::vector<std::string_view> Fields;
  while (!MountInfo.empty()) {
    const std::size_t End = MountInfo.find('\n');
    const std::string_view Line = MountInfo.substr(0, End);
    // A last line without a line end takes all that is left, which ends the loop.
    MountInfo.remove_prefix(End == std::string_view::npos ? MountInfo.size() : End + 1);
    Fields.clear();
    for (std::size_t Start = 0; Start < Line.size();) {
      // Without a further blank, find gives npos, and min turns that into the end of the line.
      // Repeated blanks give no empty fields.
      const std::size_t Blank = std::min(Line.find(' ', Start), Line.size());
      if (Blank > Start) {
        Fields.push_back(Line.substr(Start, Blank - Start));
      }
      Start = Blank + 1;
    }
    const auto Dash = std::find(Fields.begin(), Fields.end(), "-");
    // Six fields are fixed and optional ones may follow, so the "-" stands at index 6 or later,
    // with at least the type after it. This also guards the fixed indexes below; an empty line has
    // no "-" and is skipped.
    if (Dash == Fields.end() || Dash - Fields.begin() < 6 || Fields.end() - Dash < 2) {
      continue;
    }
    MountRecord Mount;
    Mount.Id = Fields[0];
    Mount.Parent = Fields[1];
    Mount.Device = Fields[2];
    Mount.Root = Unescape(Fields[3]);
    Mount.MountPoint = Unescape(Fields[4]);
    // The comma is part of the test so that another option that merely begins with "ro" does not
    // count.
    Mount.ReadOnly = Fields[5] == "ro" || Fields[5].starts_with("ro,");
    Mount.Type = *(Dash + 1);
    Mount.Source = Fields.end() - Dash > 2 ? Unescape(*(Dash + 2)) : std::string();
    Mounts.push_back(std::move(Mount));
  }
  return Mounts;
}

std::vector<std::string> MountPointsToProbe(const std::vector<MountRecord>& Mounts) {
  const std::vector<MountKind> Kinds = ClassifyMounts(Mounts);
  // The root is listed even when the table has none, as MapDrives then probes "/" all the same.
  // The order here is that of its contenders.
  std::vector<std::string> Points{"/"};
  for (std::size_t Index = 0; Index < Mounts.size(); ++Index) {
    if (Kinds[Index] == MountKind::Candidate) {
      Points.push_back(Mounts[Index].MountPoint);
    }
  }
  return Points;
}

// Works in stages that build on each other: the pinned drives claim letters and devices, each
// remaining device chooses one mount, the chosen ones take the free letters in order, and what is
// left over gets a reason. The sorting at the end makes the result independent of hash order.
DriveMap MapDrives(const std::vector<MountRecord>& Mounts, const std::vector<DriveMapping>& Pinned,
                   const std::vector<std::string>& PinnedRealPaths, bool Auto,
                   const MountProber& Probe, std::chrono::milliseconds Deadline) {
  // Stands in for the root when the table shows none, so that "/" can still take a letter. It is
  // static because contenders point to it, and it is told apart by its address.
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
    // The letter is used as an index without a check, so it has to be an upper-case A to Z.
    Taken[Pinned[Index].Letter - 'A'] = true;
    std::string Type;
    std::string_view Folder;
    if (Index < PinnedRealPaths.size()) {
      Folder = PinnedRealPaths[Index];
    }
    // Climbs from the pinned folder to the nearest shown mount: /srv/data/x, /srv/data, /srv, then
    // "/". An empty real path skips the loop, which leaves the type empty and claims no device.
    while (!Folder.empty()) {
      const auto Found = ShownAt.find(Folder);
      if (Found != ShownAt.end()) {
        const MountRecord& Mount = Mounts[Found->second];
        Type = Mount.Type;
        // When two pins lie on one device, the first keeps it, and duplicates are reported under
        // that letter.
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
  // A mount that did not answer qualifies, since its other figures say nothing, and the root does
  // whatever its probe found.
  const auto Qualifies = [](const Contender& One) {
    return One.IsRoot || !One.Looked.Answered ||
           (One.Looked.Readable && One.Looked.IsFolder && One.Looked.TotalBlocks > 0);
  };
  // Each file system's one mount that may take its letter.
  std::unordered_map<std::string_view, std::size_t> Chosen;
  if (Auto) {
    for (std::size_t Index = 0; Index < Contenders.size(); ++Index) {
      Contender& One = Contenders[Index];
      // Probed before the tests below, so that each contender has its result when the reasons are
      // given later.
      One.Looked = Probe(One.Mount->MountPoint);
      // A mount that does not qualify is left out before the choice, so it cannot keep its device
      // from a usable second mount.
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
  // The hash map gives its entries in no fixed order; without this sort the letters could change
  // between runs.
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
    // Letter only moves forward. With D: pinned, the root takes C: and the next file system E:.
    while (Letter < Taken.size() && Taken[Letter]) {
      ++Letter;
    }
    if (Letter >= Taken.size()) {
      // Records the mount point in place of a letter, so that duplicates of this device still have
      // something to refer to.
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
    DeviceShownAs[One.Mount->Device] = LetterText(Drive.Letter);
    Drives.emplace_back(Drive, One.Mount->Type);
  }

  // Every other mount, with why it has no letter.
  for (std::size_t Index = 0; Index < Contenders.size(); ++Index) {
    const Contender& One = Contenders[Index];
    const auto Best = Chosen.find(One.Mount->Device);
    // Skips the chosen mounts: they have a drive by now, or were listed as past Z: above, and
    // would appear twice.
    if (One.Mount == &NoRootMount || (Best != Chosen.end() && Best->second == Index)) {
      continue;
    }
    UnletteredMount Left{One.Mount->MountPoint, One.Mount->Type, Unlettered::NotListed, ""};
    const auto PinnedDevice = PinnedDevices.find(One.Mount->Device);
    // Tested first, so a mount on a pinned device is a duplicate even without Auto or when its
    // probe failed.
    if (PinnedDevice != PinnedDevices.end()) {
      Left.Reason = Unlettered::Duplicate;
      Left.SameAs = LetterText(PinnedDevice->second);
    } else if (!Auto) {
      Left.Reason = Unlettered::NotListed;
    } else if (!Qualifies(One)) {
      // The first failure is the one named: a mount that is both unreadable and without blocks is
      // Unreadable.
      Left.Reason = !One.Looked.Readable   ? Unlettered::Unreadable
                    : !One.Looked.IsFolder ? Unlettered::NotAFolder
                                           : Unlettered::ZeroSize;
    } else {
      Left.Reason = Unlettered::Duplicate;
      // The entry exists: a qualifying mount on an unpinned device means that the device has a
      // chosen mount, and the loop over Order recorded each of those.
      Left.SameAs = DeviceShownAs[One.Mount->Device];
    }
    Map.Unlettered.push_back(std::move(Left));
  }
  // Root and Candidate mounts were contenders and are dealt with; these three kinds were not.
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
  // Stable, so that a shown mount stays before the ones hidden under it on the same folder.
  std::stable_sort(Map.Unlettered.begin(), Map.Unlettered.end(),
                   [](const UnletteredMount& One, const UnletteredMount& Other) {
                     return One.MountPoint < Other.MountPoint;
                   });

  std::sort(Drives.begin(), Drives.end(), [](const auto& One, const auto& Other) {
    return One.first.Letter < Other.first.Letter;
  });
  for (auto& [Drive, Type] : Drives) {
    if (!Drive.Answering) {
      // Has to come before the move below, which may empty the drive's strings.
      Map.Notices.push_back(DriveNotAnsweringNotice(Drive, Deadline));
    }
    // Drives and Types are filled in step: the same index in both means the same drive.
    Map.Drives.push_back(std::move(Drive));
    Map.Types.push_back(std::move(Type));
  }
  Map.Notices.insert(Map.Notices.end(), PastZ.begin(), PastZ.end());
  return Map;
}

}  // namespace host
