// The drive table taken for a run, and the drive list that `kalmex --drives` prints.
#include "platform/host/process/drive_list.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/dosfile.h"
#include "platform/host/process/drive_listing.h"
#include "platform/system.h"
#include "platform/texts/figures.h"

namespace host {

namespace {

// The medium is tested before the kind, so a CD-ROM drive with its tray empty reads "no medium",
// not "CDROM". RowOf and PinningEntry make the same test, and the three must agree.
std::string KindText(const DriveMapping& Drive) {
  if (Drive.Kind == DriveKind::NoMedium || !Drive.HasMedium) {
    return "no medium";
  }
  return Drive.Kind == DriveKind::CdRom ? "CDROM" : "HDDSK";
}

// The drive's row: its figures, or why it has none.
DriveListRow RowOf(const DriveMapping& Drive, const std::string& Type) {
  DriveListRow Row;
  Row.Letter = Drive.Letter;
  Row.Kind = KindText(Drive);
  Row.Folder = PrintableText(Drive.HostPath);
  Row.Type = PrintableText(Type);
  // Both early returns come before any DOS call: a drive without a medium or not ready is never
  // measured, and its row keeps only what was set so far. A missing medium wins over a NotReady
  // reason.
  if (Drive.Kind == DriveKind::NoMedium || !Drive.HasMedium) {
    Row.State = DriveState::NoMedium;
    return Row;
  }
  if (!Drive.NotReady.empty()) {
    Row.State = DriveState::NotReady;
    Row.Why = Drive.NotReady;
    return Row;
  }
  DiskGeometry Figures;
  const std::string Root = std::string(1, Drive.Letter) + ":\\";
  // The order matters: a drive already known not to answer is not asked for its free space.
  const bool Measured =
      DriveAnswering(Drive.Letter) && GetExtendedFreeSpace(Root, Figures) == DosError::None;
  if (!Measured) {
    // A look that missed its deadline leaves the drive not answering.
    Row.State = DriveAnswering(Drive.Letter) ? DriveState::NotReady : DriveState::NotAnswering;
    return Row;
  }
  // Widened before multiplying, so the products are formed in 64 bits: 64 sectors of 512 bytes
  // make a cluster of 32,768, and 65,535 of those make 2,147,450,880 bytes.
  const std::uint64_t Cluster =
      std::uint64_t{Figures.SectorsPerCluster} * std::uint64_t{Figures.BytesPerSector};
  Row.Total = std::uint64_t{Figures.TotalClusters} * Cluster;
  Row.Spare = std::uint64_t{Figures.FreeClusters} * Cluster;
  // Relies on FreeClusters being no more than TotalClusters, as the unsigned difference would wrap
  // otherwise.
  Row.Used = Row.Total - Row.Spare;
  Row.Figures = UsageFigures(Figures);
  return Row;
}

// The entry that pins a drive as it is, or "" when the form cannot hold its folder.
std::string PinningEntry(const DriveMapping& Drive) {
  const bool NoMedium = Drive.Kind == DriveKind::NoMedium || !Drive.HasMedium;
  const std::string& Folder = Drive.HostPath;
  // A semicolon separates entries and a comma options, so a folder holding either would be split.
  // The empty folder is settled first, which keeps front() and back() valid; it passes only
  // without a medium, as in "D=,nomedia".
  const bool Writable = Folder.empty() ? NoMedium
                                       : Folder.find_first_of(";,") == std::string::npos &&
                                             PrintableText(Folder) == Folder &&
                                             Folder.front() != ' ' && Folder.back() != ' ';
  if (!Writable) {
    return "";
  }
  std::string Entry = std::string(1, Drive.Letter) + "=" + Folder;
  // Independent of the medium test below, so an empty CD-ROM drive gets ",cdrom,nomedia".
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
    // Bytes per sector come first, then sectors per cluster, total and free clusters:
    // ",geometry=512:64:65535:1000".
    Entry += ",geometry=" + std::to_string(Figures.BytesPerSector) + ":" +
             std::to_string(Figures.SectorsPerCluster) + ":" +
             std::to_string(Figures.TotalClusters) + ":" + std::to_string(Figures.FreeClusters);
  }
  return Entry;
}

// Entry at the end of a KALMEX_DRIVES value.
void AddEntry(std::string& Value, const std::string& Entry) {
  // The separator goes only between entries: "C=/c" followed by "auto" gives "C=/c;auto".
  if (!Value.empty()) {
    Value += ';';
  }
  Value += Entry;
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
    // Built from the stored length, so the text needs no terminator.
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

int PrintDriveList(std::FILE* Out, std::FILE* Err, const DriveListOptions& Options) {
  DriveSetup Setup;
  // Checked before StartDos, so a bad table returns with nothing to stop.
  if (!TakeDriveSetup(Err, Setup)) {
    return ExitStatus::BadDriveTable;
  }
  const DriveMap& Map = Setup.Map;
  DosOptions Dos;
  Dos.Drives = Map.Drives;
  // RowOf measures through DOS calls, so every row is built before StopDos.
  StartDos(Dos);
  DriveListing Listing;
  for (std::size_t Index = 0; Index < Map.Drives.size(); ++Index) {
    Listing.Drives.push_back(RowOf(Map.Drives[Index], Map.Types[Index]));
  }
  StopDos();
  Listing.DeadlineText = DeadlineText(Dos.DriveDeadline);

  for (std::size_t Index = 0; Index < Map.Drives.size(); ++Index) {
    const std::string Entry = PinningEntry(Map.Drives[Index]);
    // A drive that cannot be pinned is named on Err and left out of Pins; it keeps its row, and
    // the status is still 0.
    if (Entry.empty()) {
      std::fprintf(Err, "kalmex: %c: (%s) cannot be written in KALMEX_DRIVES; pin it by hand\n",
                   Map.Drives[Index].Letter, Listing.Drives[Index].Folder.c_str());
    } else {
      AddEntry(Listing.Pins, Entry);
    }
  }
  if (Setup.Auto) {
    AddEntry(Listing.Pins, "auto");
  }
  ListUnlettered(Map, Options.All, Listing);

  const std::string Answer = Options.Json ? DriveListJson(Listing) : DriveListText(Listing);
  std::fputs(Answer.c_str(), Out);
  return 0;
}

}  // namespace host
