// The KALMEX_DRIVES form: pinned drive letters with their flags, and its "auto" entry; each
// pinned folder looked at once, with the error or the missing mount that leaves it out.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/dosapi/services.h"
#include "platform/host/dosapi/state.h"

namespace host {

namespace {

// Gives a view into Text, empty when it holds nothing but spaces and tabs.
std::string_view TrimBlanks(std::string_view Text) {
  const std::size_t Start = Text.find_first_not_of(" \t");
  if (Start == std::string_view::npos) {
    return {};
  }
  const std::size_t End = Text.find_last_not_of(" \t");
  return Text.substr(Start, End - Start + 1);
}

// Gives one piece more than there are separators, so the result is never empty and front() may be
// used on it. "C=/a;" gives "C=/a" and "".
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

// What a look at a pinned folder found: 0 or the errno of its status, whether it is a
// folder, and whether it is the root of a mount.
struct FolderLook {
  int Errno = 0;
  bool Folder = false;
  bool MountRoot = false;
};

// Looks at one folder: the kernel says whether it is a mount's root; where it cannot, the
// folder is one when its parent lies on another device (or is itself, at "/").
FolderLook LookAtFolder(const std::string& Path) {
  FolderLook Look;
  struct statx Status {};
  if (dos_state::RetryInterrupted(
          [&] { return statx(AT_FDCWD, Path.c_str(), 0, STATX_TYPE | STATX_INO, &Status); }) != 0) {
    Look.Errno = errno;
    return Look;
  }
  Look.Folder = S_ISDIR(Status.stx_mode);
  if (!Look.Folder) {
    return Look;
  }
  if ((Status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    Look.MountRoot = (Status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return Look;
  }
  struct stat Parent {};
  if (dos_state::RetryInterrupted([&] { return stat((Path + "/..").c_str(), &Parent); }) == 0) {
    Look.MountRoot = makedev(Status.stx_dev_major, Status.stx_dev_minor) != Parent.st_dev ||
                     Status.stx_ino == Parent.st_ino;
  }
  return Look;
}

// Takes what a look at the drive's folder within Deadline finds: "" or the table error for a
// folder that is not there or is none; else the drive is ready, or not ready with its reason
// (an error of the host, a required mount that is not there), or not answering.
std::string TakeFolderLook(DriveMapping& Drive, std::chrono::milliseconds Deadline) {
  FolderLook Look;
  const std::string Path = Drive.HostPath;
  const HostCallEnd End = CallWithDeadline<FolderLook>(
      Path, Deadline, [Path] { return LookAtFolder(Path); }, Look);
  if (End != HostCallEnd::Answered) {
    Drive.Answering = false;
    return {};
  }
  if (Look.Errno == ENOENT || Look.Errno == ENOTDIR || (Look.Errno == 0 && !Look.Folder)) {
    return "'" + Drive.HostPath + "' is not an existing folder";
  }
  Drive.MountPoint = Look.MountRoot;
  if (Look.Errno != 0) {
    Drive.NotReady = std::string("cannot be read: ") + std::strerror(Look.Errno);
  } else if (Drive.MountRequired && !Look.MountRoot) {
    Drive.NotReady = "is not mounted";
  }
  Drive.Answering = Drive.NotReady.empty();
  return {};
}

// Lower must already be in lower case, as only Word is folded. Just A to Z change ('A' 65 becomes
// 97), whatever the locale, and words of different length never match.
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
  // Wider than the result, so that 4294967296 is read in full and fails the High test instead of
  // wrapping to 0.
  std::uint64_t Number = 0;
  // Rules out signs and blanks as well as an empty figure, so "-1" and " 5" fail.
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
  // "512:8:1000:200" passes; "512:8:1000:1001" fails the last test. Geometry may be partly filled
  // on failure, so the caller must discard it then.
  const std::vector<std::string_view> Figures = SplitAt(Text, ':');
  return Figures.size() == 4 && ParseFigure(Figures[0], 1, MostWord, Geometry.BytesPerSector) &&
         ParseFigure(Figures[1], 1, MostWord, Geometry.SectorsPerCluster) &&
         ParseFigure(Figures[2], 1, MostDword, Geometry.TotalClusters) &&
         ParseFigure(Figures[3], 0, MostDword, Geometry.FreeClusters) &&
         Geometry.FreeClusters <= Geometry.TotalClusters;
}

// Parses one entry; gives "" or what is wrong with it.
std::string ParseEntry(std::string_view Entry, const std::vector<DriveMapping>& Earlier,
                       std::chrono::milliseconds Deadline, DriveMapping& Drive) {
  const std::vector<std::string_view> Pieces = SplitAt(Entry, ',');
  const std::string_view Mapping = Pieces.front();
  if (Mapping.size() < 2 || Mapping[1] != '=' ||
      !std::isalpha(static_cast<unsigned char>(Mapping[0]))) {
    return "expected a drive letter, '=' and a folder, or auto";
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
    } else if (SameLetterCaseless(Flag, "mount")) {
      Drive.MountRequired = true;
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
             "' (known: cdrom, nomedia, mount, geometry=BPS:SPC:TOTAL:FREE)";
    }
  }
  Drive.Kind = CdRom ? DriveKind::CdRom : NoMedium ? DriveKind::NoMedium : DriveKind::FixedDisk;
  Drive.HasMedium = !NoMedium;
  if (!NoMedium) {
    if (std::string Fault = TakeFolderLook(Drive, Deadline); !Fault.empty()) {
      return Fault;
    }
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

}  // namespace

// Control bytes are written in hexadecimal, a line feed as \x0A, so that the text cannot break a
// line or drive a terminal. Bytes from 0x80 up pass unchanged, which keeps UTF-8 names readable.
std::string PrintableText(std::string_view Text) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string Shown;
  for (const char Byte : Text) {
    // Char may be signed; without the cast, bytes from 0x80 up would be negative and count as
    // control bytes.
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

// All or nothing: the first faulty entry empties Drives, sets Error and leaves Auto untouched. A
// value without entries succeeds with no drives.
bool ParseDriveTable(std::string_view Value, std::vector<DriveMapping>& Drives, std::string& Error,
                     bool* Auto, std::chrono::milliseconds Deadline) {
  Drives.clear();
  Error.clear();
  bool AutoSeen = false;
  for (std::string_view Piece : SplitAt(Value, ';')) {
    const std::string_view Entry = TrimBlanks(Piece);
    if (Entry.empty()) {
      continue;  // "C=/a;;D=/b" and a closing ";" are no entries
    }
    const bool IsAuto = SameLetterCaseless(Entry, "auto");
    DriveMapping Drive;
    const std::string Fault = IsAuto ? (AutoSeen ? "auto is given twice" : "")
                                     : ParseEntry(Entry, Drives, Deadline, Drive);
    if (!Fault.empty()) {
      // The whole message is escaped, since both the entry and the fault can quote raw text from
      // the setting.
      Error = PrintableText("entry \"" + std::string(Entry) + "\": " + Fault);
      Drives.clear();
      return false;
    }
    if (IsAuto) {
      AutoSeen = true;
    } else {
      // Added at once, because the next ParseEntry looks for its letter among these.
      Drives.push_back(Drive);
    }
  }
  if (Auto != nullptr) {
    *Auto = AutoSeen;
  }
  return true;
}

}  // namespace host
