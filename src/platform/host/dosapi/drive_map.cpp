// The automatic drive map: letters for the root and the candidates of the mount table, each
// file system once, beside the letters that KALMEX_DRIVES pins. Only the mounts that would
// take a letter are looked at, so a file system that the table alone rules out costs no look;
// linear in the mounts but for a sort and a heap.
#include <algorithm>
#include <array>
#include <queue>
#include <unordered_map>
#include <unordered_set>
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

std::string LetterText(char Letter) {
  return std::string(1, Letter) + ":";
}

// The mount table as the map reads it: each mount's kind, and the shown mounts by folder.
struct MountView {
  const std::vector<MountRecord>& Mounts;
  std::vector<MountKind> Kinds;
  std::unordered_map<std::string_view, std::size_t> ShownAt;
};

MountView ViewMounts(const std::vector<MountRecord>& Mounts) {
  MountView View{Mounts, ClassifyMounts(Mounts), {}};
  View.ShownAt.reserve(Mounts.size());
  for (std::size_t Index = 0; Index < Mounts.size(); ++Index) {
    if (View.Kinds[Index] != MountKind::Hidden) {
      View.ShownAt[Mounts[Index].MountPoint] = Index;
    }
  }
  return View;
}

// The shown mount whose file system holds a host path, from the table alone.
const MountRecord* MountHolding(const MountView& View, std::string_view Path) {
  while (!Path.empty()) {
    const auto Found = View.ShownAt.find(Path);
    if (Found != View.ShownAt.end()) {
      return &View.Mounts[Found->second];
    }
    Path = Path == "/" ? std::string_view() : ParentFolder(Path);
  }
  return nullptr;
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
  MountProbe Looked;
  bool Chosen = false;  // it takes one of the free letters
  char Letter = 0;      // the letter it took
  bool PastZ = false;   // its turn came once the letters were taken: never looked at
  const MountRecord& InTurn() const { return *Mounts[Turn]; }
};

bool TriedBefore(const MountRecord* One, const MountRecord* Other, const MountRecord* Root) {
  if ((One == Root) != (Other == Root)) {
    return One == Root;
  }
  if (One->Root.size() != Other->Root.size()) {
    return One->Root.size() < Other->Root.size();
  }
  return One->MountPoint < Other->MountPoint;
}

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
  for (std::size_t Index = 0; Index < View.Mounts.size(); ++Index) {
    if (View.Kinds[Index] == MountKind::Candidate) {
      Add(View.Mounts[Index]);
    }
  }
  for (Contender& One : Contenders) {
    std::sort(One.Mounts.begin(), One.Mounts.end(),
              [Root](const MountRecord* A, const MountRecord* B) { return TriedBefore(A, B, Root); });
  }
  return Contenders;
}

bool Qualifies(const Contender& One) {
  const MountProbe& Looked = One.Looked;
  return One.IsRoot || !Looked.Answered ||
         (Looked.Readable && Looked.IsFolder && Looked.TotalBlocks > 0);
}

Unlettered RejectionOf(const MountProbe& Looked) {
  return !Looked.Readable  ? Unlettered::Unreadable
         : !Looked.IsFolder ? Unlettered::NotAFolder
                            : Unlettered::ZeroSize;
}

// Chooses the file systems that get the free letters: the root, those that hold the board,
// then the rest by mount point. Each one's mounts are looked at in turn until one qualifies;
// once the letters are taken the rest are past Z without a look.
void ChooseContenders(std::vector<Contender>& Contenders, std::size_t FreeLetters,
                      const MountProber& Probe, std::vector<UnletteredMount>& Rejected) {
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
    Rejected.push_back({One.InTurn().MountPoint, One.InTurn().Type, RejectionOf(One.Looked), ""});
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
    Pins.Drives.emplace_back(Drive, Mount.Type);
  }
}

// Why every other mount has no letter, in mount point order; the notices of the file
// systems left past Z:.
void ListUnlettered(const MountView& View, const std::vector<Contender>& Contenders,
                    const PinnedLetters& Pins, bool Auto, DriveMap& Map) {
  std::vector<const MountRecord*> PastZ;
  for (const Contender& One : Contenders) {
    // Without auto none is chosen. Those before the one in turn were rejected, and listed
    // when looked at; every mount after the one in turn repeats it.
    for (std::size_t Index = Auto ? One.Turn : 0; Index < One.Mounts.size(); ++Index) {
      const MountRecord& Mount = *One.Mounts[Index];
      UnletteredMount Left{Mount.MountPoint, Mount.Type, Unlettered::NotListed, ""};
      if (Mount.Device.empty() && Mount.Id.empty()) {
        continue;  // the stand-in root
      }
      if (Auto && Index == One.Turn && One.Chosen) {
        continue;  // the one with the letter
      }
      if (Auto && Index == One.Turn) {
        Left.Reason = Unlettered::PastZ;
        PastZ.push_back(&Mount);
      } else if (Auto) {
        Left.Reason = Unlettered::Duplicate;
        Left.SameAs = One.Letter != 0 ? LetterText(One.Letter) : One.InTurn().MountPoint;
      }
      Map.Unlettered.push_back(std::move(Left));
    }
  }
  std::sort(PastZ.begin(), PastZ.end(), [](const MountRecord* One, const MountRecord* Other) {
    return One->MountPoint < Other->MountPoint;
  });
  for (const MountRecord* Mount : PastZ) {
    Map.Notices.push_back("kalmex: " + PrintableText(Mount->MountPoint) +
                          " has no drive letter (C: to Z: are taken); pin it in KALMEX_DRIVES");
  }
  for (std::size_t Index = 0; Index < View.Mounts.size(); ++Index) {
    const MountRecord& Mount = View.Mounts[Index];
    const MountKind Kind = View.Kinds[Index];
    UnletteredMount Left{Mount.MountPoint, Mount.Type, Unlettered::MountedOver, ""};
    if (Kind == MountKind::Pseudo || Kind == MountKind::Image) {
      Left.Reason = Kind == MountKind::Pseudo ? Unlettered::Pseudo : Unlettered::Image;
    } else if (Kind != MountKind::Hidden) {
      const auto PinnedDevice = Pins.Devices.find(Mount.Device);
      if (PinnedDevice == Pins.Devices.end()) {
        continue;  // a contender's, listed above
      }
      Left.Reason = Unlettered::Duplicate;
      Left.SameAs = LetterText(PinnedDevice->second);
    }
    Map.Unlettered.push_back(std::move(Left));
  }
  std::stable_sort(Map.Unlettered.begin(), Map.Unlettered.end(),
                   [](const UnletteredMount& One, const UnletteredMount& Other) {
                     return One.MountPoint < Other.MountPoint;
                   });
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
    const auto FreeLetters = static_cast<std::size_t>(
        std::count(Pins.Taken.begin() + 2, Pins.Taken.end(), false));
    ChooseContenders(Contenders, FreeLetters, Probe, Map.Unlettered);
    GiveLetters(Contenders, Pins);
  }
  ListUnlettered(View, Contenders, Pins, Auto, Map);
  PutDrivesInOrder(Pins, Deadline, Map);
  return Map;
}

}  // namespace host
