// The drive survey over simulated machines: which drives give a row, in what order, with
// which label and figures.
#include "survey/survey.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/host/testing/simulated_pc.h"
#include "support/temp_dir.h"

namespace {

using host::DiskGeometry;
using host::DriveKind;
using host::DriveMapping;

// Runs the drive survey on simulated machines and compares the rows it reports with expected ones.
// The survey hands each row to a callback, which copies it into a shared list; the helper that
// runs the survey clears that list first and returns it afterwards. The register block has to be
// prepared before the survey starts. The same helper checks that probing left the drives' folders
// empty.
struct SeenRow {
  std::string Label;
  uint64_t Total;
  uint64_t Used;
  uint64_t Free;
  bool operator==(const SeenRow&) const = default;
};

// GoogleTest prints rows through this when a comparison fails.
std::ostream& operator<<(std::ostream& Out, const SeenRow& Row) {
  return Out << Row.Label << " " << Row.Total << " " << Row.Used << " " << Row.Free;
}

/// The rows of a drive table: every drive's label and figures, in table order.
std::vector<SeenRow> RowsOf(const DriveTable& Table) {
  std::vector<SeenRow> Rows;
  for (uint32_t Index = 0; Index < Table.Count; ++Index) {
    const SurveyedDrive& Drive = Table.Drives[Index];
    EXPECT_FALSE(Drive.StoppedAnswering) << Drive.Letter;
    Text<8> Label;
    DriveLabel(Drive, Label);
    Rows.push_back({std::string(Label.Bytes, Label.Length), Drive.TotalBytes, Drive.UsedBytes,
                    Drive.FreeBytes});
  }
  return Rows;
}

// Bytes per sector, sectors per cluster, clusters, free clusters: 512 * 4 * 1,000 = 2,048,000 and
// 512 * 4 * 250 = 512,000.
constexpr DiskGeometry Small{512, 4, 1000, 250};      // 2,048,000 total, 512,000 free
constexpr DiskGeometry Large{512, 64, 65535, 1000};   // the largest exact figures
constexpr DiskGeometry Big{512, 64, 1966080, 98304};  // 60 GiB, 3 GiB of it free

DriveMapping Drive(char Letter, DriveKind Kind = DriveKind::FixedDisk,
                   DiskGeometry Geometry = Small) {
  // The host path stays empty until Survey gives the drive a folder.
  return DriveMapping{Letter, "", Kind, Geometry};
}

/// A drive of the CD-ROM extension with no disc in it.
DriveMapping EmptyCdRom(char Letter) {
  DriveMapping Result = Drive(Letter, DriveKind::CdRom);
  Result.HasMedium = false;
  return Result;
}

/// Runs the survey on a machine with the given drives, each on a folder of its own.
std::vector<SeenRow> Survey(const std::vector<DriveMapping>& Drives) {
  test_support::TempDir Disk;
  host::SimulatedPcOptions Options;
  for (DriveMapping Each : Drives) {
    Each.HostPath = Disk.MakeFolder(std::string(1, Each.Letter));
    Options.Drives.push_back(Each);
  }
  Options.CurrentDir = Disk.Path();
  host::SimulatedPc Pc(Options);

  Registers CdRom;
  PrepareCdRomRegisters(CdRom);
  DriveTable Table;
  Table.Count = 99;  // filled afresh
  SurveyDrives(CdRom, Table);

  // Probing creates nothing on any drive.
  for (const DriveMapping& Each : Drives) {
    EXPECT_TRUE(Disk.List(std::string(1, Each.Letter)).empty()) << Each.Letter;
  }
  return RowsOf(Table);
}

SeenRow SmallRow(char Letter, const char* Kind = "HDDSK") {
  // Used is total less free: 2,048,000 - 512,000 = 1,536,000.
  return {std::string(1, Letter) + ": " + Kind, 2048000, 1536000, 512000};
}

TEST(PrepareCdRomRegisters, AsksForTheInstallationCheckWithEverythingElseZero) {
  Registers CdRom;
  // Values set beforehand show that old contents are cleared.
  CdRom.BX = 7;
  CdRom.CX = 9;
  CdRom.DS = 1;
  CdRom.Flags = 1;
  PrepareCdRomRegisters(CdRom);
  // 1500h is the MSCDEX installation check of interrupt 2Fh.
  EXPECT_EQ(CdRom.AX, 0x1500);
  for (uint16_t Other : {CdRom.BX, CdRom.CX, CdRom.DX, CdRom.SI, CdRom.DI, CdRom.BP, CdRom.DS,
                         CdRom.ES, CdRom.Flags}) {
    EXPECT_EQ(Other, 0);
  }
}

TEST(SurveyDrives, GivesOneRowPerUsableDriveInLetterOrder) {
  struct Case {
    const char* Name;
    std::vector<DriveMapping> Drives;
    std::vector<SeenRow> Rows;
  };
  // One case lists F before C and D to show that the survey, not the list, sets the order. A and B
  // give no row, nor does a drive without a medium. Only the extension's first drive can be
  // labelled CDROM: with E and F both on CD-ROM, F reads HDDSK.
  const Case Cases[] = {
      {"only C", {Drive('C')}, {SmallRow('C')}},
      {"C, D and F without E",
       {Drive('F'), Drive('C'), Drive('D')},
       {SmallRow('C'), SmallRow('D'), SmallRow('F')}},
      {"CD-ROM serving E",
       {Drive('C'), Drive('E', DriveKind::CdRom)},
       {SmallRow('C'), SmallRow('E', "CDROM")}},
      {"CD-ROM serving E and F",
       {Drive('C'), Drive('E', DriveKind::CdRom), Drive('F', DriveKind::CdRom)},
       {SmallRow('C'), SmallRow('E', "CDROM"), SmallRow('F')}},
      {"CD-ROM without a disc", {Drive('C'), EmptyCdRom('E')}, {SmallRow('C')}},
      // The extension's first drive has no disc: the second one is still no CDROM.
      {"CD-ROMs E without and F with a disc",
       {Drive('C'), EmptyCdRom('E'), Drive('F', DriveKind::CdRom)},
       {SmallRow('C'), SmallRow('F')}},
      {"removable drive without a medium",
       {Drive('C'), Drive('D', DriveKind::NoMedium)},
       {SmallRow('C')}},
      {"no extension",
       {Drive('C'), Drive('D'), Drive('Z')},
       {SmallRow('C'), SmallRow('D'), SmallRow('Z')}},
      {"floppies A and B", {Drive('A'), Drive('B'), Drive('C')}, {SmallRow('C')}},
      {"no drive at all", {}, {}},
      {"largest exact figures",
       {Drive('C', DriveKind::FixedDisk, Large)},
       {{"C: HDDSK", 2147450880, 2114682880, 32768000}}},
      {"beyond 32 bits",
       {Drive('C', DriveKind::FixedDisk, Big)},
       {{"C: HDDSK", 64424509440, 61203283968, 3221225472}}},
  };
  for (const Case& Each : Cases) {
    EXPECT_EQ(Survey(Each.Drives), Each.Rows) << Each.Name;
  }
}

}  // namespace

namespace {

/// The serials the survey gives the drives of a machine, by letter.
std::map<char, uint32_t> Serials(const std::vector<DriveMapping>& Drives) {
  host::SimulatedPcOptions Options;
  Options.Drives = Drives;
  host::SimulatedPc Pc(Options);
  Registers CdRom;
  PrepareCdRomRegisters(CdRom);
  DriveTable Table;
  SurveyDrives(CdRom, Table);
  std::map<char, uint32_t> Found;
  for (uint32_t Index = 0; Index < Table.Count; ++Index) {
    Found[Table.Drives[Index].Letter] = Table.Drives[Index].Serial;
  }
  return Found;
}

TEST(SurveyDrives, GivesEachFolderASerialOfItsOwnAndMadeUpDisksNone) {
  test_support::TempDir Disk;
  const std::string One = Disk.MakeFolder("one");
  const std::string Two = Disk.MakeFolder("two");
  const std::map<char, uint32_t> First =
      Serials({DriveMapping{'C', One, DriveKind::FixedDisk, std::nullopt},
               DriveMapping{'D', Two, DriveKind::FixedDisk, std::nullopt},
               DriveMapping{'E', Two, DriveKind::FixedDisk, Small}});
  ASSERT_EQ(First.size(), 3U);
  EXPECT_NE(First.at('C'), 0U);
  EXPECT_NE(First.at('C'), First.at('D'));
  EXPECT_EQ(First.at('E'), 0U) << "a disk of made-up figures answers as a DOS without the call";
  // The serial belongs to the folder, whatever letter it has.
  const std::map<char, uint32_t> Later =
      Serials({DriveMapping{'F', Two, DriveKind::FixedDisk, std::nullopt}});
  EXPECT_EQ(Later.at('F'), First.at('D'));
}

}  // namespace
