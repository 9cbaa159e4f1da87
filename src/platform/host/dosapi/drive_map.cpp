// The automatic drive map: letters for the root and the candidates of the mount table, each
// file system once, beside the letters that KALMEX_DRIVES pins. Only the mounts that would
// take a letter are looked at, so a file system that the table alone rules out costs no look;
// linear in the mounts but for one sort by mount point and a heap of the file systems.
#include <algorithm>
#include <array>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/host/dosapi/mounts.h"

namespace host {

namespace {

std::string LetterText(char Letter) {
  return std::string(1, Letter) + ":";
}

// The mount table as the map reads it: each mount's kind, and every mount in mount point
// order (the one sort of the map's strings).
struct MountView {
  const std::vector<MountRecord>& Mounts;
  std::vector<MountKind> Kinds;
  std::vector<std::size_t> ByMountPoint;
};

MountView ViewMounts(const std::vector<MountRecord>& Mounts) {
  std::vector<std::size_t> Order = MountPointOrder(Mounts);
  std::vector<MountKind> Kinds = ClassifyMounts(Mounts, Order);
  return MountView{Mounts, std::move(Kinds), std::move(Order)};
}

// The shown mount whose file system holds a host path, from the table alone: the one on
// the longest folder of the path (the later one of two on the same folder).
const MountRecord* MountHolding(const MountView& View, std::string_view Path) {
  if (!Path.starts_with('/')) {
    return nullptr;
  }
  const MountRecord* Holding = nullptr;
  for (std::size_t Index = 0; Index < View.Mounts.size(); ++Index) {
    const std::string& Point = View.Mounts[Index].MountPoint;
    const bool Holds = Point == "/" || (Path.starts_with(Point) &&
                                        (Path.size() == Point.size() || Path[Point.size()] == '/'));
    if (Holds && View.Kinds[Index] != MountKind::Hidden &&
        (Holding == nullptr || Point.size() >= Holding->MountPoint.size())) {
      Holding = &View.Mounts[Index];
    }
  }
  return Holding;
}

// The pinned drives with their file systems' types, their letters and their devices.
struct PinnedLetters {
  std::array<bool, 26> Taken{};
  std::unordered_map<std::string_view, char> Devices;  // device: the first letter pinned on it
  std::vector<std::pair<DriveMapping, std::string>> Drives;
};

PinnedLetters TakePinnedLetters(const MountView& View, const std::vector<DriveMapping>& Pinned,
                                const std::vector<std::string>& PinnedRealPaths) {
  PinnedLetters Pins;
  for (std::size_t Index = 0; Index < Pinned.size(); ++Index) {
    Pins.Taken[Pinned[Index].Letter - 'A'] = true;
    std::string Type;
    const MountRecord* Mount =
        Index < PinnedRealPaths.size() ? MountHolding(View, PinnedRealPaths[Index]) : nullptr;
    if (Mount != nullptr) {
      Type = Mount->Type;
      Pins.Devices.try_emplace(Mount->Device, Pinned[Index].Letter);
    }
    Pins.Drives.emplace_back(Pinned[Index], Type);
  }
  return Pins;
}

// A file system that may take a letter: its mounts in the order they are tried (the root,
// then the widest subtree, then by mount point), the one in turn and what a look found.
struct Contender {
  std::vector<const MountRecord*> Mounts;
  std::size_t Turn = 0;
  bool IsRoot = false;
  bool HoldsBoard = false;
  std::vector<Unlettered> Rejections;  // of the mounts before the one in turn
  MountProbe Looked;
  bool Chosen = false;  // it takes one of the free letters
  char Letter = 0;      // the letter it took
  bool PastZ = false;   // its turn came once the letters were taken: never looked at
  const MountRecord& InTurn() const { return *Mounts[Turn]; }
};

// The root (a stand-in "/" when the table shows none) and the candidates, by file system,
// but those a pinned folder lies on.
std::vector<Contender> GatherContenders(const MountView& View, const PinnedLetters& Pins,
                                        const std::unordered_set<std::string_view>& Board) {
  static const MountRecord NoRootMount{"", "", "", "/", "/", "", "", false};
  const auto RootAt = std::find(View.Kinds.begin(), View.Kinds.end(), MountKind::Root);
  const MountRecord* Root =
      RootAt == View.Kinds.end() ? &NoRootMount : &View.Mounts[RootAt - View.Kinds.begin()];
  std::vector<Contender> Contenders;
  std::unordered_map<std::string_view, std::size_t> ByDevice;
  const auto Add = [&](const MountRecord& Mount) {
    if (Pins.Devices.contains(Mount.Device)) {
      return;
    }
    const auto [Found, New] = ByDevice.try_emplace(Mount.Device, Contenders.size());
    if (New) {
      Contenders.emplace_back();
      Contenders.back().HoldsBoard = Board.contains(Mount.Device);
    }
    Contenders[Found->second].Mounts.push_back(&Mount);
    Contenders[Found->second].IsRoot |= &Mount == Root;
  };
  Add(*Root);
  for (const std::size_t Index : View.ByMountPoint) {
    if (View.Kinds[Index] == MountKind::Candidate) {
      Add(View.Mounts[Index]);
    }
  }
  // Each one's mounts are in mount point order: the root first, then the widest subtree.
  for (Contender& One : Contenders) {
    std::stable_sort(
        One.Mounts.begin(), One.Mounts.end(), [Root](const MountRecord* A, const MountRecord* B) {
          return (A == Root) != (B == Root) ? A == Root : A->Root.size() < B->Root.size();
        });
  }
  return Contenders;
}

bool Qualifies(const Contender& One) {
  return One.IsRoot || !One.Looked.Answered || CanTakeLetter(One.Looked);
}

Unlettered RejectionOf(const MountProbe& Looked) {
  return !Looked.Readable   ? Unlettered::Unreadable
         : !Looked.IsFolder ? Unlettered::NotAFolder
                            : Unlettered::ZeroSize;
}

// Chooses the file systems that get the free letters: the root, those that hold the board,
// then the rest by mount point. Each one's mounts are looked at in turn until one qualifies;
// once the letters are taken the rest are past Z without a look.
void ChooseContenders(std::vector<Contender>& Contenders, std::size_t FreeLetters,
                      const MountProber& Probe) {
  using Entry = std::pair<int, std::string_view>;  // rank, mount point in turn
  const auto Later = [&](std::size_t One, std::size_t Other) {
    const auto KeyOf = [&](std::size_t Index) {
      const Contender& Each = Contenders[Index];
      return Entry{Each.IsRoot ? 0 : Each.HoldsBoard ? 1 : 2, Each.InTurn().MountPoint};
    };
    return KeyOf(Other) < KeyOf(One);
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(Later)> Queue(Later);
  for (std::size_t Index = 0; Index < Contenders.size(); ++Index) {
    Queue.push(Index);
  }
  std::size_t Chosen = 0;
  while (!Queue.empty()) {
    const std::size_t Index = Queue.top();
    Queue.pop();
    Contender& One = Contenders[Index];
    if (Chosen == FreeLetters) {
      One.PastZ = true;
      continue;
    }
    One.Looked = Probe(One.InTurn().MountPoint);
    if (Qualifies(One)) {
      One.Chosen = true;
      ++Chosen;
      continue;
    }
    One.Rejections.push_back(RejectionOf(One.Looked));
    if (++One.Turn < One.Mounts.size()) {
      Queue.push(Index);
    }
  }
}

// The chosen file systems get the free letters from C: on, the root first, then by mount
// point; each is a drive with the type of its file system.
void GiveLetters(std::vector<Contender>& Contenders, PinnedLetters& Pins) {
  std::vector<Contender*> Chosen;
  for (Contender& One : Contenders) {
    if (One.Chosen) {
      Chosen.push_back(&One);
    }
  }
  std::sort(Chosen.begin(), Chosen.end(), [](const Contender* A, const Contender* B) {
    return A->IsRoot != B->IsRoot ? A->IsRoot : A->InTurn().MountPoint < B->InTurn().MountPoint;
  });
  std::size_t Letter = 2;  // C:
  for (Contender* One : Chosen) {
    while (Pins.Taken[Letter]) {
      ++Letter;
    }
    Pins.Taken[Letter] = true;
    One->Letter = static_cast<char>('A' + Letter);
    const MountRecord& Mount = One->InTurn();
    DriveMapping Drive;
    Drive.Letter = One->Letter;
    Drive.HostPath = Mount.MountPoint;
    Drive.Kind = IsCdRomType(Mount.Type) ? DriveKind::CdRom : DriveKind::FixedDisk;
    Drive.Answering = One->Looked.Answered;
    Drive.MountPoint = true;  // the automatic map gives letters to mount points
    Pins.Drives.emplace_back(Drive, Mount.Type);
  }
}

// Why a mount has no letter, and what a duplicate repeats: a letter, or the mount past Z:.
struct Left {
  bool Listed = false;
  Unlettered Reason = Unlettered::NotListed;
  char Letter = 0;
  const MountRecord* Repeats = nullptr;
};

// Every mount's reason, by its index: the contenders' as the choice went, the others' from
// the table.
std::vector<Left> WhyUnlettered(const MountView& View, const std::vector<Contender>& Contenders,
                                const PinnedLetters& Pins, bool Auto) {
  std::vector<Left> Why(View.Mounts.size());
  const auto Note = [&](const MountRecord& Mount, Unlettered Reason, char Letter = 0,
                        const MountRecord* Repeats = nullptr) {
    const auto Index = static_cast<std::size_t>(&Mount - View.Mounts.data());
    if (Index < Why.size()) {  // else the stand-in root
      Why[Index] = {true, Reason, Letter, Repeats};
    }
  };
  for (const Contender& One : Contenders) {
    for (std::size_t Index = 0; Index < One.Mounts.size(); ++Index) {
      const MountRecord& Mount = *One.Mounts[Index];
      if (!Auto) {
        Note(Mount, Unlettered::NotListed);
      } else if (Index < One.Rejections.size()) {
        Note(Mount, One.Rejections[Index]);
      } else if (Index == One.Turn && One.PastZ) {
        Note(Mount, Unlettered::PastZ);
      } else if (Index > One.Turn) {
        Note(Mount, Unlettered::Duplicate, One.Letter, One.Chosen ? nullptr : &One.InTurn());
      }
    }
  }
  for (std::size_t Index = 0; Index < View.Mounts.size(); ++Index) {
    const MountKind Kind = View.Kinds[Index];
    const auto Pinned = Pins.Devices.find(View.Mounts[Index].Device);
    if (Kind == MountKind::Pseudo || Kind == MountKind::Image || Kind == MountKind::Hidden) {
      Why[Index] = {true,
                    Kind == MountKind::Pseudo  ? Unlettered::Pseudo
                    : Kind == MountKind::Image ? Unlettered::Image
                                               : Unlettered::MountedOver,
                    0, nullptr};
    } else if (Pinned != Pins.Devices.end()) {
      Why[Index] = {true, Unlettered::Duplicate, Pinned->second, nullptr};
    }
  }
  return Why;
}

// Every mount without a letter, in mount point order; the notices of the file systems left
// past Z:.
void ListUnlettered(const MountView& View, const std::vector<Left>& Why, DriveMap& Map) {
  Map.Unlettered.reserve(static_cast<std::size_t>(
      std::count_if(Why.begin(), Why.end(), [](const Left& Each) { return Each.Listed; })));
  for (const std::size_t Index : View.ByMountPoint) {
    const MountRecord& Mount = View.Mounts[Index];
    const Left& Each = Why[Index];
    if (!Each.Listed) {
      continue;
    }
    Map.Unlettered.push_back({Mount.MountPoint, Mount.Type, Each.Reason,
                              Each.Repeats != nullptr ? Each.Repeats->MountPoint
                              : Each.Letter != 0      ? LetterText(Each.Letter)
                                                      : std::string()});
    if (Each.Reason == Unlettered::PastZ) {
      Map.Notices.push_back("kalmex: " + PrintableText(Mount.MountPoint) +
                            " has no drive letter (C: to Z: are taken); pin it in KALMEX_DRIVES");
    }
  }
}

// The drives in letter order, with the notices of those that did not answer first.
void PutDrivesInOrder(PinnedLetters& Pins, std::chrono::milliseconds Deadline, DriveMap& Map) {
  std::sort(Pins.Drives.begin(), Pins.Drives.end(), [](const auto& One, const auto& Other) {
    return One.first.Letter < Other.first.Letter;
  });
  std::vector<std::string> Silent;
  for (auto& [Drive, Type] : Pins.Drives) {
    if (!Drive.Answering) {
      Silent.push_back(DriveNotAnsweringNotice(Drive, Deadline));
    }
    Map.Drives.push_back(std::move(Drive));
    Map.Types.push_back(std::move(Type));
  }
  Map.Notices.insert(Map.Notices.begin(), Silent.begin(), Silent.end());
}

}  // namespace

bool CanTakeLetter(const MountProbe& Looked) {
  return Looked.Readable && Looked.IsFolder && Looked.TotalBlocks > 0;
}

DriveMap MapDrives(const std::vector<MountRecord>& Mounts, const std::vector<DriveMapping>& Pinned,
                   const std::vector<std::string>& PinnedRealPaths, bool Auto,
                   const MountProber& Probe, std::chrono::milliseconds Deadline,
                   const std::vector<std::string>& BoardFolders) {
  const MountView View = ViewMounts(Mounts);
  PinnedLetters Pins = TakePinnedLetters(View, Pinned, PinnedRealPaths);
  std::unordered_set<std::string_view> Board;
  for (const std::string& Folder : BoardFolders) {
    if (const MountRecord* Mount = MountHolding(View, Folder)) {
      Board.insert(Mount->Device);
    }
  }
  std::vector<Contender> Contenders = GatherContenders(View, Pins, Board);
  DriveMap Map;
  if (Auto) {
    const auto FreeLetters =
        static_cast<std::size_t>(std::count(Pins.Taken.begin() + 2, Pins.Taken.end(), false));
    ChooseContenders(Contenders, FreeLetters, Probe);
    GiveLetters(Contenders, Pins);
  }
  ListUnlettered(View, WhyUnlettered(View, Contenders, Pins, Auto), Map);
  PutDrivesInOrder(Pins, Deadline, Map);
  return Map;
}

}  // namespace host
