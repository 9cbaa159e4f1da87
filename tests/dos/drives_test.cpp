// The drive probe, the two capacity figures (with and without the extended free-space call),
// the volume serial and the CD-ROM check, on simulated drives.
#include "dos/drives.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/host/testing/simulated_pc.h"
#include "support/temp_dir.h"

namespace {

using host::DiskGeometry;
using host::DriveKind;
using host::DriveMapping;

// Bytes per sector, sectors per cluster, clusters and free clusters: 512 * 4 * 1000 is 2,048,000
// bytes in all, of which 250 clusters, or 512,000 bytes, are free.
constexpr DiskGeometry SmallDisk{512, 4, 1000, 250};

/// A machine whose drives each get a folder of their own in Disk.
host::SimulatedPcOptions Machine(const test_support::TempDir& Disk,
                                 const std::vector<DriveMapping>& Drives) {
  host::SimulatedPcOptions Options;
  // Each mapping is copied, since its HostPath is filled in here; the tests can leave that field
  // empty. The folder is named after the letter, which lets them look for files under "C" or "E".
  for (DriveMapping Drive : Drives) {
    Drive.HostPath = Disk.MakeFolder(std::string(1, Drive.Letter));
    Options.Drives.push_back(Drive);
  }
  Options.CurrentDir = Disk.Path();
  return Options;
}

bool Ready(char Letter) {
  return DriveReady(ByteView{&Letter, 1});
}

TEST(DriveReady, AcceptsDrivesThatAnswerAndNothingElse) {
  test_support::TempDir Disk;
  // Two ways of having no disk are tried: F: is of the kind NoMedium, and G: is a CD-ROM drive
  // whose medium is out. Both must be refused, as must D: and Z:, which are not mapped at all.
  DriveMapping EmptyCdRom{'G', "", DriveKind::CdRom, SmallDisk};
  EmptyCdRom.HasMedium = false;
  host::SimulatedPc Pc(Machine(Disk, {{'C', "", DriveKind::FixedDisk, SmallDisk},
                                      {'E', "", DriveKind::CdRom, SmallDisk},
                                      {'F', "", DriveKind::NoMedium, SmallDisk},
                                      EmptyCdRom}));
  const std::pair<char, bool> Cases[] = {
      {'C', true}, {'c', true}, {'E', true}, {'F', false}, {'G', false}, {'D', false}, {'Z', false},
  };
  for (const auto& [Letter, Expected] : Cases) {
    EXPECT_EQ(Ready(Letter), Expected) << Letter;
  }
  // An empty view has no first character to name a drive, so it must give false.
  EXPECT_FALSE(DriveReady(ByteView{}));
  // Only the first character names the drive.
  EXPECT_TRUE(DriveReady(View("C-and-more")));
  // The probe never leaves a file behind.
  for (const char* Folder : {"C", "E", "F", "G"}) {
    EXPECT_TRUE(Disk.List(Folder).empty()) << Folder;
  }
}

TEST(DriveReady, ProbeFileThatExistsCountsAsReadyAndIsClosedAgain) {
  test_support::TempDir Disk;
  host::SimulatedPc Pc(Machine(Disk, {{'C', "", DriveKind::FixedDisk, SmallDisk}}));
  // The file bears the probe's own name, so a probe that created its file afresh or deleted it
  // afterwards would destroy what is in it. The text is compared after all 300 probes.
  Disk.WriteFile("C/EZTEST.TST", "left here");
  // Far more probes than DOS has file handles: none may stay open.
  for (int Probe = 0; Probe < 300; ++Probe) {
    ASSERT_TRUE(Ready('C')) << "probe " << Probe;
  }
  EXPECT_EQ(Disk.ReadFile("C/EZTEST.TST"), "left here");
}

TEST(DiskBytes, TrueFiguresFromTheExtendedCallAndWordFiguresWithoutIt) {
  struct Case {
    const char* Name;
    DiskGeometry Geometry;
    uint64_t Total, Free;                  // with the extended free-space call
    uint64_t FallbackTotal, FallbackFree;  // from get disk free space alone
  };
  constexpr uint64_t Ceiling = 65535ULL * 32768;  // 2,147,450,880: 65,535 clusters of 32 KB
  constexpr uint64_t GiB = 1ULL << 30;
  // Without the extended call each cluster count stops at 65,535. The 4 GiB disk has 131,072
  // clusters with 70,000 free, so both counts are cut and both figures show the ceiling; the 16
  // TiB disk has none free, and that 0 stays 0. Where both counts fit in a word, as for 1 MB, the
  // two ways agree.
  const Case Cases[] = {
      {"1 MB", {512, 4, 512, 100}, 1048576, 204800, 1048576, 204800},
      {"the word ceiling", {512, 64, 65535, 1000}, Ceiling, 32768000, Ceiling, 32768000},
      {"4 GiB", {512, 64, 131072, 70000}, 4 * GiB, 70000ULL * 32768, Ceiling, Ceiling},
      {"60 GiB", {512, 64, 1966080, 98304}, 60 * GiB, 3 * GiB, Ceiling, Ceiling},
      {"16 TiB", {4096, 8, 536870912, 0}, 16384 * GiB, 0, Ceiling, 0},
      {"4,294,967,295 clusters of 32 KB",
       {512, 64, 4294967295, 4294967295},
       4294967295ULL * 32768,
       4294967295ULL * 32768,
       Ceiling,
       Ceiling},
      // Word figures whose products need more than 32 bits, all read unsigned.
      {"64 KB clusters", {512, 128, 65535, 1}, 65535ULL * 65536, 65536, 65535ULL * 65536, 65536},
      {"every word at its top",
       {65535, 65535, 65535, 65535},
       65535ULL * 65535 * 65535,
       65535ULL * 65535 * 65535,
       65535ULL * 65535 * 65535,
       65535ULL * 65535 * 65535},
  };
  // Each geometry runs on a new machine with the extended call and on another without it, so no
  // figure can carry over from one way to the other.
  for (const bool Extended : {true, false}) {
    for (const Case& Each : Cases) {
      SCOPED_TRACE(std::string(Each.Name) + (Extended ? "" : ", without the extended call"));
      test_support::TempDir Disk;
      host::SimulatedPcOptions Options =
          Machine(Disk, {{'D', "", DriveKind::FixedDisk, Each.Geometry}});
      Options.ExtendedFreeSpace = Extended;
      host::SimulatedPc Pc(Options);
      const uint64_t Total = Extended ? Each.Total : Each.FallbackTotal;
      const uint64_t Free = Extended ? Each.Free : Each.FallbackFree;
      EXPECT_EQ(DiskTotalBytes(View("D")), Total);
      EXPECT_EQ(DiskTotalBytes(View("d")), Total);
      // Free space is asked by number, counted from A: as 1, so 4 is the same D: that the two
      // lines above ask for by letter.
      EXPECT_EQ(DiskFreeBytes(4), Free);
    }
  }
}

TEST(DiskBytes, FolderDriveShowsItsFileSystem) {
  test_support::TempDir Disk;
  // Without a geometry the drive takes its figures from the file system that holds its folder, so
  // the test compares them with what statvfs says.
  host::SimulatedPc Pc(Machine(Disk, {{'C', "", DriveKind::FixedDisk, std::nullopt}}));
  struct statvfs FileSystem {};
  ASSERT_EQ(statvfs(Disk.Path().c_str(), &FileSystem), 0);
  // statvfs counts f_blocks and f_bavail in units of f_frsize; f_bsize may differ and would give
  // wrong products.
  const uint64_t BlockBytes = FileSystem.f_frsize;
  EXPECT_EQ(DiskTotalBytes(View("C")), uint64_t{FileSystem.f_blocks} * BlockBytes);
  // What an ordinary user may still write; other programs may write meanwhile.
  const uint64_t Free = DiskFreeBytes(3);
  const uint64_t Available = uint64_t{FileSystem.f_bavail} * BlockBytes;
  EXPECT_EQ(Free % BlockBytes, 0U);
  // The larger figure comes first in the subtraction because both are unsigned and a negative
  // difference would wrap to a huge one. Up to 64 MB of change between the two readings is
  // allowed.
  EXPECT_LT(Free > Available ? Free - Available : Available - Free, 64ULL << 20);
}

TEST(DiskBytes, DriveThatAnswersNeitherCallHasNoBytes) {
  test_support::TempDir Disk;
  host::SimulatedPc Pc(
      Machine(Disk, {{'D', "", DriveKind::FixedDisk, DiskGeometry{512, 64, 9, 9}}}));
  // The figures of D: stay in the interrupt buffer; a refused call must not reuse them.
  ASSERT_EQ(DiskTotalBytes(View("D")), 9U * 32768);
  EXPECT_EQ(DiskTotalBytes(View("G")), 0U);
  EXPECT_EQ(DiskFreeBytes(7), 0U);
}

TEST(DiskBytes, TellsAFigureFromADriveThatDidNotAnswer) {
  test_support::TempDir Disk;
  DriveMapping Silent{'E', "", DriveKind::FixedDisk, std::nullopt};
  Silent.Answering = false;  // as after a call that missed its deadline
  host::SimulatedPc Pc(Machine(Disk, {{'D', "", DriveKind::FixedDisk, std::nullopt},
                                      {'F', "", DriveKind::CdRom, DiskGeometry{2048, 1, 9, 0}},
                                      Silent}));
  // Total chooses between the size of the disk and its free space. F: has 9 clusters and none
  // free, so its free space is a true 0, while E: is silent and 7 is not mapped; the return value
  // alone tells these zeros apart.
  const struct {
    uint8_t Drive;
    bool Total;
    bool Answers;
  } Cases[] = {{4, true, true},  {4, false, true},  {6, false, true},  // a full CD-ROM answers 0
               {5, true, false}, {5, false, false}, {7, true, false}};
  for (const auto& Case : Cases) {
    // A value that no case should give back, so that a failed call is seen to set Bytes to 0 and
    // not merely to leave it.
    uint64_t Bytes = 12345;
    EXPECT_EQ(ReadDiskBytes(Case.Drive, Case.Total, Bytes), Case.Answers) << int{Case.Drive};
    if (!Case.Answers) {
      EXPECT_EQ(Bytes, 0U);
    }
  }
}

TEST(ReadDiskSerial, GivesAFoldersSerialNoneForAMadeUpDiskAndFailsOnlyWhenNotReady) {
  test_support::TempDir Disk;
  DriveMapping Silent{'E', "", DriveKind::FixedDisk, std::nullopt};
  Silent.Answering = false;
  host::SimulatedPc Pc(Machine(Disk, {{'D', "", DriveKind::FixedDisk, std::nullopt},
                                      Silent,
                                      {'F', "", DriveKind::FixedDisk, SmallDisk}}));
  uint32_t Serial = 0;
  ASSERT_TRUE(ReadDiskSerial(4, Serial));
  // A drive on a host folder must have a serial other than 0, and the second reading below must
  // repeat it; a serial that changed between calls could not identify a volume.
  EXPECT_NE(Serial, 0U);
  uint32_t Again = 0;
  ASSERT_TRUE(ReadDiskSerial(4, Again));
  EXPECT_EQ(Again, Serial);
  EXPECT_FALSE(ReadDiskSerial(5, Serial));
  // Set to 7 first, so that the 0 below must have been written by the call. True with a serial of
  // 0 means that the drive has none, which differs from the false that the silent E: gives.
  Serial = 7;
  EXPECT_TRUE(ReadDiskSerial(6, Serial));
  EXPECT_EQ(Serial, 0U);
  Serial = 7;
  EXPECT_TRUE(ReadDiskSerial(17, Serial)) << "an unknown letter is no drive that stopped";
  EXPECT_EQ(Serial, 0U);
}

TEST(CdRomQuery, ReportsTheExtensionsDrivesAndKeepsTheRegisters) {
  struct Case {
    std::vector<DriveMapping> Drives;
    uint16_t Count;
    // Counted from A: as 0, unlike the disk calls above: E: is 4 here and 5 there.
    uint16_t FirstDrive;
  };
  const Case Cases[] = {
      {{{'C', "", DriveKind::FixedDisk, SmallDisk}}, 0, 0},
      {{{'C', "", DriveKind::FixedDisk, SmallDisk}, {'E', "", DriveKind::CdRom, SmallDisk}}, 1, 4},
      {{{'E', "", DriveKind::CdRom, SmallDisk}, {'F', "", DriveKind::CdRom, SmallDisk}}, 2, 4},
  };
  for (const Case& Each : Cases) {
    test_support::TempDir Disk;
    host::SimulatedPc Pc(Machine(Disk, Each.Drives));
    Registers Regs;
    // 1500h is the CD-ROM extensions' installation check on the multiplex interrupt, which gives
    // the number of drives in BX and the first one in CX. AX is set once, outside the loop, so a
    // query that changed it would spoil the next one.
    Regs.AX = 0x1500;
    // Asked again with what it returned, it answers the same.
    for (int Query = 0; Query < 3; ++Query) {
      CdRomQuery(Regs);
      EXPECT_EQ(Regs.BX, Each.Count) << "query " << Query;
      // With no CD-ROM drive there is no first drive, so CX is compared just when BX counts at
      // least one.
      if (Each.Count > 0) {
        EXPECT_EQ(Regs.CX, Each.FirstDrive) << "query " << Query;
      }
    }
  }
}

}  // namespace
