// The drive table taken for a run, and the drive list that `kalmex --drives` prints.
#include "platform/host/process/drive_list.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/dosfile.h"
#include "run/run.h"
#include "survey/report.h"

namespace host {

namespace {

// The width of one figure's field in the report's drive rows.
constexpr std::size_t NumberFieldWidth = 13;

std::string Padded(std::string Text, std::size_t Width) {
  if (Text.size() < Width) {
    Text.append(Width - Text.size(), ' ');
  }
  return Text;
}

// The widest text and two blanks, at least Least wide.
std::size_t ColumnWidth(const std::vector<std::string>& Texts, std::size_t Least) {
  for (const std::string& Text : Texts) {
    Least = std::max(Least, Text.size());
  }
  return Least + 2;
}

// Without trailing blanks.
std::string Trailed(std::string Line) {
  Line.erase(Line.find_last_not_of(' ') + 1);
  return Line;
}

// The heads of the three figures of UsageFigures, each over the right end of its field.
std::string UsageHeads() {
  return std::string(NumberFieldWidth - 5, ' ') + "Total  " +
         std::string(NumberFieldWidth - 4, ' ') + "Used  " +
         std::string(NumberFieldWidth - 5, ' ') + "Spare";
}

std::string KindText(const DriveMapping& Drive) {
  if (Drive.Kind == DriveKind::NoMedium || !Drive.HasMedium) {
    return "no medium";
  }
  return Drive.Kind == DriveKind::CdRom ? "CDROM" : "HDDSK";
}

std::string ReasonText(const UnletteredMount& Mount) {
  switch (Mount.Reason) {
    case Unlettered::Pseudo:
      return "pseudo";
    case Unlettered::Image:
      return "image";
    case Unlettered::MountedOver:
      return "mounted over";
    case Unlettered::NotAFolder:
      return "not a folder";
    case Unlettered::Unreadable:
      return "cannot be read";
    case Unlettered::ZeroSize:
      return "zero size";
    case Unlettered::Duplicate:
      return "duplicate of " + PrintableText(Mount.SameAs);
    case Unlettered::PastZ:
      return "past Z:";
    case Unlettered::NotListed:
      return "not listed (KALMEX_DRIVES has no auto)";
  }
  return "";
}

// The drive's figures, or why it has none.
std::string FiguresOf(const DriveMapping& Drive, std::chrono::milliseconds Deadline) {
  if (Drive.Kind == DriveKind::NoMedium || !Drive.HasMedium) {
    return "";
  }
  DiskGeometry Figures;
  const std::string Root = std::string(1, Drive.Letter) + ":\\";
  const bool Measured =
      DriveAnswering(Drive.Letter) && GetExtendedFreeSpace(Root, Figures) == DosError::None;
  if (Measured) {
    return UsageFigures(Figures);
  }
  if (!Drive.NotReady.empty()) {
    return Drive.NotReady;
  }
  return DriveAnswering(Drive.Letter) ? "not ready"
                                      : "did not answer within " + DeadlineText(Deadline);
}

// The entry that pins a drive as it is, or "" when the form cannot hold its folder.
std::string PinningEntry(const DriveMapping& Drive) {
  const bool NoMedium = Drive.Kind == DriveKind::NoMedium || !Drive.HasMedium;
  const std::string& Folder = Drive.HostPath;
  const bool Writable = Folder.empty() ? NoMedium
                                       : Folder.find_first_of(";,") == std::string::npos &&
                                             PrintableText(Folder) == Folder &&
                                             Folder.front() != ' ' && Folder.back() != ' ';
  if (!Writable) {
    return "";
  }
  std::string Entry = std::string(1, Drive.Letter) + "=" + Folder;
  if (Drive.Kind == DriveKind::CdRom) {
    Entry += ",cdrom";
  }
  if (NoMedium) {
    Entry += ",nomedia";
  } else if (Drive.MountRequired || Drive.MountPoint) {
    Entry += ",mount";  // so that a disk that is not there is left out, not its mount point's
  }
  if (Drive.Geometry) {
    const DiskGeometry& Figures = *Drive.Geometry;
    Entry += ",geometry=" + std::to_string(Figures.BytesPerSector) + ":" +
             std::to_string(Figures.SectorsPerCluster) + ":" +
             std::to_string(Figures.TotalClusters) + ":" + std::to_string(Figures.FreeClusters);
  }
  return Entry;
}

// Single-quoted for the shell and for a crontab line.
std::string Quoted(const std::string& Value) {
  std::string Quoted = "'";
  for (const char Byte : Value) {
    Quoted += Byte == '\'' ? std::string("'\\''") : std::string(1, Byte);
  }
  return Quoted + "'";
}

}  // namespace

std::string UsageFigures(const DiskGeometry& Figures) {
  const std::uint64_t Cluster =
      std::uint64_t{Figures.SectorsPerCluster} * std::uint64_t{Figures.BytesPerSector};
  const std::uint64_t Total = std::uint64_t{Figures.TotalClusters} * Cluster;
  const std::uint64_t Free = std::uint64_t{Figures.FreeClusters} * Cluster;
  UsageFigureText TotalText;
  UsageFigureText UsedText;
  UsageFigureText SpareText;
  FormatUsageFigures(Total, Total - Free, Free, TotalText, UsedText, SpareText);
  const auto Shown = [](const UsageFigureText& Field) {
    return std::string(Field.Bytes, Field.Length);
  };
  return Shown(TotalText) + "  " + Shown(UsedText) + "  " + Shown(SpareText);
}

bool TakeDriveSetup(std::FILE* Err, DriveSetup& Setup) {
  Setup = SetUpDrives(std::getenv("KALMEX_DRIVES"));
  if (Setup.Error.empty()) {
    return true;
  }
  std::fprintf(Err, "kalmex: KALMEX_DRIVES: %s\n", Setup.Error.c_str());
  return false;
}

int PrintDriveList(std::FILE* Out, std::FILE* Err) {
  DriveSetup Setup;
  if (!TakeDriveSetup(Err, Setup)) {
    return ExitStatus::BadDriveTable;
  }
  const DriveMap& Map = Setup.Map;
  DosOptions Dos;
  Dos.Drives = Map.Drives;
  StartDos(Dos);
  std::vector<std::string> Folders;
  std::vector<std::string> Types;
  std::vector<std::string> Figures;
  for (std::size_t Index = 0; Index < Map.Drives.size(); ++Index) {
    Folders.push_back(PrintableText(Map.Drives[Index].HostPath));
    Types.push_back(Map.Types[Index].empty() ? "-" : PrintableText(Map.Types[Index]));
    Figures.push_back(FiguresOf(Map.Drives[Index], Dos.DriveDeadline));
  }
  StopDos();

  const std::size_t FolderWidth = ColumnWidth(Folders, 6);
  const std::size_t TypeWidth = ColumnWidth(Types, 4);
  std::fprintf(Out, "%s\n",
               Trailed("Drive  Kind       " + Padded("Folder", FolderWidth) +
                       Padded("Type", TypeWidth) + UsageHeads())
                   .c_str());
  std::string Pins;
  for (std::size_t Index = 0; Index < Map.Drives.size(); ++Index) {
    const DriveMapping& Drive = Map.Drives[Index];
    std::fprintf(Out, "%s\n",
                 Trailed(std::string(1, Drive.Letter) + ":     " + Padded(KindText(Drive), 11) +
                         Padded(Folders[Index], FolderWidth) + Padded(Types[Index], TypeWidth) +
                         Figures[Index])
                     .c_str());
    const std::string Entry = PinningEntry(Drive);
    if (Entry.empty()) {
      std::fprintf(Err, "kalmex: %c: (%s) cannot be written in KALMEX_DRIVES; pin it by hand\n",
                   Drive.Letter, Folders[Index].c_str());
    } else {
      Pins += (Pins.empty() ? "" : ";") + Entry;
    }
  }

  std::fprintf(Out, "\nWithout a letter:\n");
  std::vector<std::string> Points;
  std::vector<std::string> MountTypes;
  for (const UnletteredMount& Mount : Map.Unlettered) {
    Points.push_back(PrintableText(Mount.MountPoint));
    MountTypes.push_back(PrintableText(Mount.Type));
  }
  const std::size_t PointWidth = ColumnWidth(Points, 0);
  const std::size_t MountTypeWidth = ColumnWidth(MountTypes, 0);
  for (std::size_t Index = 0; Index < Map.Unlettered.size(); ++Index) {
    std::fprintf(Out, "  %s%s%s\n", Padded(Points[Index], PointWidth).c_str(),
                 Padded(MountTypes[Index], MountTypeWidth).c_str(),
                 ReasonText(Map.Unlettered[Index]).c_str());
  }
  if (Setup.Auto) {
    Pins += (Pins.empty() ? "" : ";") + std::string("auto");
  }
  std::fprintf(Out, "\nKALMEX_DRIVES=%s\n", Quoted(Pins).c_str());
  return 0;
}

}  // namespace host
