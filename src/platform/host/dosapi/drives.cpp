// The drive table: the KALMEX_DRIVES form, and the table made from the host's own mounts.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/dosapi/services.h"

namespace host {

namespace {

std::string_view TrimBlanks(std::string_view Text) {
  const std::size_t Start = Text.find_first_not_of(" \t");
  if (Start == std::string_view::npos) {
    return {};
  }
  const std::size_t End = Text.find_last_not_of(" \t");
  return Text.substr(Start, End - Start + 1);
}

std::vector<std::string_view> SplitAt(std::string_view Text, char Separator) {
  std::vector<std::string_view> Pieces;
  std::size_t Start = 0;
  for (;;) {
    const std::size_t End = Text.find(Separator, Start);
    Pieces.push_back(Text.substr(Start, End == std::string_view::npos ? End : End - Start));
    if (End == std::string_view::npos) {
      return Pieces;
    }
    Start = End + 1;
  }
}

bool IsFolder(const std::string& Path) {
  struct stat Status {};
  return stat(Path.c_str(), &Status) == 0 && S_ISDIR(Status.st_mode);
}

bool SameLetterCaseless(std::string_view Word, std::string_view Lower) {
  return std::equal(Word.begin(), Word.end(), Lower.begin(), Lower.end(), [](char A, char B) {
    return (A >= 'A' && A <= 'Z' ? static_cast<char>(A + 32) : A) == B;
  });
}

constexpr std::uint32_t MostWord = 65535;
constexpr std::uint32_t MostDword = 4294967295;

// A whole number Low..High written with digits only.
bool ParseFigure(std::string_view Text, std::uint32_t Low, std::uint32_t High,
                 std::uint32_t& Value) {
  std::uint64_t Number = 0;
  if (Text.empty() ||
      !std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; })) {
    return false;
  }
  const auto [End, Fault] = std::from_chars(Text.data(), Text.data() + Text.size(), Number);
  if (Fault != std::errc() || End != Text.data() + Text.size() || Number < Low || Number > High) {
    return false;
  }
  Value = static_cast<std::uint32_t>(Number);
  return true;
}

// BPS:SPC:TOTAL:FREE: BPS and SPC 1 to 65535, TOTAL 1 to 4294967295, FREE 0 to TOTAL.
bool ParseGeometry(std::string_view Text, DiskGeometry& Geometry) {
  const std::vector<std::string_view> Figures = SplitAt(Text, ':');
  return Figures.size() == 4 && ParseFigure(Figures[0], 1, MostWord, Geometry.BytesPerSector) &&
         ParseFigure(Figures[1], 1, MostWord, Geometry.SectorsPerCluster) &&
         ParseFigure(Figures[2], 1, MostDword, Geometry.TotalClusters) &&
         ParseFigure(Figures[3], 0, MostDword, Geometry.FreeClusters) &&
         Geometry.FreeClusters <= Geometry.TotalClusters;
}

// Parses one entry; gives "" or what is wrong with it.
std::string ParseEntry(std::string_view Entry, const std::vector<DriveMapping>& Earlier,
                       DriveMapping& Drive) {
  const std::vector<std::string_view> Pieces = SplitAt(Entry, ',');
  const std::string_view Mapping = Pieces.front();
  if (Mapping.size() < 2 || Mapping[1] != '=' ||
      !std::isalpha(static_cast<unsigned char>(Mapping[0]))) {
    return "expected a drive letter, '=' and a folder";
  }
  Drive.Letter = static_cast<char>(std::toupper(static_cast<unsigned char>(Mapping[0])));
  if (Drive.Letter < 'C') {
    return std::string("drive ") + Drive.Letter + ": cannot be mapped (only C to Z)";
  }
  if (std::any_of(Earlier.begin(), Earlier.end(),
                  [&](const DriveMapping& Other) { return Other.Letter == Drive.Letter; })) {
    return std::string("drive ") + Drive.Letter + ": is given twice";
  }
  Drive.HostPath = std::string(Mapping.substr(2));
  bool CdRom = false;
  bool NoMedium = false;
  for (std::size_t Index = 1; Index < Pieces.size(); ++Index) {
    const std::string_view Flag = TrimBlanks(Pieces[Index]);
    const std::size_t Equals = Flag.find('=');
    if (SameLetterCaseless(Flag, "cdrom")) {
      CdRom = true;
    } else if (SameLetterCaseless(Flag, "nomedia")) {
      NoMedium = true;
    } else if (Equals != std::string_view::npos &&
               SameLetterCaseless(Flag.substr(0, Equals), "geometry")) {
      if (Drive.Geometry) {
        return "geometry is given twice";
      }
      DiskGeometry Geometry;
      if (!ParseGeometry(Flag.substr(Equals + 1), Geometry)) {
        return "geometry must be BPS:SPC:TOTAL:FREE, whole numbers: BPS and SPC 1 to 65535, TOTAL "
               "1 to 4294967295, FREE 0 to TOTAL";
      }
      Drive.Geometry = Geometry;
    } else {
      return "unknown flag '" + std::string(Flag) +
             "' (known: cdrom, nomedia, geometry=BPS:SPC:TOTAL:FREE)";
    }
  }
  Drive.Kind = CdRom ? DriveKind::CdRom : NoMedium ? DriveKind::NoMedium : DriveKind::FixedDisk;
  Drive.HasMedium = !NoMedium;
  if (!NoMedium && !IsFolder(Drive.HostPath)) {
    return "'" + Drive.HostPath + "' is not an existing folder";
  }
  if (!Drive.HostPath.empty() && Drive.HostPath.front() != '/') {
    // Kept absolute, so that the drive does not move with the current folder.
    std::string Folder(4096, '\0');
    if (getcwd(Folder.data(), Folder.size()) != nullptr) {
      Folder.resize(Folder.find('\0'));
      Drive.HostPath = Folder + "/" + Drive.HostPath;
    }
  }
  return {};
}

// Undoes the octal escapes (\040 for a blank) of a mountinfo field.
std::string Unescape(std::string_view Field) {
  std::string Plain;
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

// File systems that hold no files of their own.
bool IsPseudoFileSystem(std::string_view Type) {
  static constexpr std::array<std::string_view, 25> Pseudo = {
      "proc",    "sysfs",      "tmpfs",   "devtmpfs",    "devpts",   "cgroup",     "cgroup2",
      "mqueue",  "securityfs", "debugfs", "tracefs",     "pstore",   "bpf",        "configfs",
      "fusectl", "hugetlbfs",  "autofs",  "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",
      "ramfs",   "selinuxfs",  "nfsd",    "fuse.lxcfs"};
  return std::find(Pseudo.begin(), Pseudo.end(), Type) != Pseudo.end();
}

struct MountEntry {
  std::string Device;  // major:minor
  std::string Root;    // the subtree of the device that is mounted
  std::string MountPoint;
  std::string Type;
};

std::vector<MountEntry> ParseMountInfo(std::string_view MountInfo) {
  std::vector<MountEntry> Mounts;
  std::istringstream Lines{std::string(MountInfo)};
  std::string Line;
  while (std::getline(Lines, Line)) {
    std::istringstream Words(Line);
    std::vector<std::string> Fields{std::istream_iterator<std::string>(Words),
                                    std::istream_iterator<std::string>()};
    const auto Dash = std::find(Fields.begin(), Fields.end(), "-");
    if (Fields.size() < 5 || Dash == Fields.end() || Dash - Fields.begin() < 6 ||
        Fields.end() - Dash < 2) {
      continue;
    }
    Mounts.push_back({Fields[2], Unescape(Fields[3]), Unescape(Fields[4]), *(Dash + 1)});
  }
  return Mounts;
}

bool IsWithin(const std::string& Path, const std::string& Folder) {
  if (Folder == "/" || Path == Folder) {
    return true;
  }
  return Path.size() > Folder.size() && Path.compare(0, Folder.size(), Folder) == 0 &&
         Path[Folder.size()] == '/';
}

}  // namespace

std::string PrintableText(std::string_view Text) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string Shown;
  for (const char Byte : Text) {
    const auto Code = static_cast<unsigned char>(Byte);
    if (Code < 0x20 || Code == 0x7F) {
      Shown += "\\x";
      Shown += Digits[Code >> 4];
      Shown += Digits[Code & 0x0F];
    } else {
      Shown += Byte;
    }
  }
  return Shown;
}

bool ParseDriveTable(std::string_view Value, std::vector<DriveMapping>& Drives,
                     std::string& Error) {
  Drives.clear();
  Error.clear();
  for (std::string_view Piece : SplitAt(Value, ';')) {
    const std::string_view Entry = TrimBlanks(Piece);
    if (Entry.empty()) {
      continue;  // "C=/a;;D=/b" and a closing ";" are no entries
    }
    DriveMapping Drive;
    const std::string Fault = ParseEntry(Entry, Drives, Drive);
    if (!Fault.empty()) {
      Error = PrintableText("entry \"" + std::string(Entry) + "\": " + Fault);
      Drives.clear();
      return false;
    }
    Drives.push_back(Drive);
  }
  return true;
}

std::vector<DriveMapping> DriveTableFromMountInfo(
    std::string_view MountInfo, const std::function<bool(const std::string&)>& IsFolder) {
  const std::vector<MountEntry> Mounts = ParseMountInfo(MountInfo);
  std::vector<DriveMapping> Drives{
      DriveMapping{'C', "/", DriveKind::FixedDisk, std::nullopt, true}};
  std::vector<const MountEntry*> Taken;
  // The last mount at "/" is the one that shows there.
  const auto Root = std::find_if(Mounts.rbegin(), Mounts.rend(),
                                 [](const MountEntry& Mount) { return Mount.MountPoint == "/"; });
  if (Root != Mounts.rend()) {
    Taken.push_back(&*Root);
  }
  for (auto Each = Mounts.begin(); Each != Mounts.end(); ++Each) {
    const MountEntry& Mount = *Each;
    if (Drives.back().Letter == 'Z') {
      break;
    }
    if (Mount.MountPoint == "/" || IsPseudoFileSystem(Mount.Type)) {
      continue;
    }
    // A folder mounted over again later shows only the later mount: that one counts.
    if (std::any_of(std::next(Each), Mounts.end(), [&](const MountEntry& Later) {
          return Later.MountPoint == Mount.MountPoint;
        })) {
      continue;
    }
    // A second mount of the same device, or of a subtree of it, is the same drive again.
    const bool Again = std::any_of(Taken.begin(), Taken.end(), [&](const MountEntry* Earlier) {
      return Earlier->Device == Mount.Device && IsWithin(Mount.Root, Earlier->Root);
    });
    if (Again || !IsFolder(Mount.MountPoint)) {
      continue;
    }
    Taken.push_back(&Mount);
    const bool CdRom = Mount.Type == "iso9660" || Mount.Type == "udf";
    Drives.push_back(DriveMapping{static_cast<char>(Drives.back().Letter + 1), Mount.MountPoint,
                                  CdRom ? DriveKind::CdRom : DriveKind::FixedDisk, std::nullopt,
                                  true});
  }
  return Drives;
}

std::vector<DriveMapping> HostDriveTable() {
  std::ifstream In("/proc/self/mountinfo");
  const std::string MountInfo((std::istreambuf_iterator<char>(In)),
                              std::istreambuf_iterator<char>());
  return DriveTableFromMountInfo(MountInfo, IsFolder);
}

}  // namespace host
