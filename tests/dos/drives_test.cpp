// The drive probe, the two capacity figures and the CD-ROM check, on simulated drives.
#include "dos/drives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/process/simulated_pc.h"
#include "support/temp_dir.h"

namespace {

using host::DiskGeometry;
using host::DriveKind;
using host::DriveMapping;

constexpr DiskGeometry SmallDisk{512, 4, 1000, 250};

/// A machine whose drives each get a folder of their own in Disk.
host::SimulatedPcOptions Machine(const test_support::TempDir& Disk,
                                 const std::vector<DriveMapping>& Drives) {
  host::SimulatedPcOptions Options;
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
  Disk.WriteFile("C/EZTEST.TST", "left here");
  // Far more probes than DOS has file handles: none may stay open.
  for (int Probe = 0; Probe < 300; ++Probe) {
    ASSERT_TRUE(Ready('C')) << "probe " << Probe;
  }
  EXPECT_EQ(Disk.ReadFile("C/EZTEST.TST"), "left here");
}

TEST(DiskBytes, MultipliesTheGeometryIn32BitsWithWrapping) {
  struct Case {
    DiskGeometry Geometry;
    int32_t Total;
    int32_t Free;
  };
  const Case Cases[] = {
      {{512, 4, 1000, 250}, 2048000, 512000},
      {{512, 64, 65535, 1000}, 2147450880, 32768000},
      {{512, 64, 65535, 0}, 2147450880, 0},
      // Clusters of 64 KB: the total wraps to -65,536; the free figure is formed the same way.
      {{512, 128, 65535, 65535}, -65536, -65536},
      {{512, 128, 65535, 1}, -65536, 65536},
      {{1024, 64, 32768, 16384}, -2147483647 - 1, 1073741824},
      // A sectors-per-cluster word of 8000h is negative for the total, not for the free bytes.
      {{512, 0x8000, 1, 1}, -16777216, 16777216},
  };
  for (const Case& Each : Cases) {
    test_support::TempDir Disk;
    host::SimulatedPc Pc(Machine(Disk, {{'D', "", DriveKind::FixedDisk, Each.Geometry}}));
    EXPECT_EQ(DiskTotalBytes(View("D")), Each.Total) << Each.Geometry.SectorsPerCluster;
    EXPECT_EQ(DiskTotalBytes(View("d")), Each.Total) << Each.Geometry.SectorsPerCluster;
    EXPECT_EQ(DiskFreeBytes(4), Each.Free) << Each.Geometry.SectorsPerCluster;
  }
}

TEST(CdRomQuery, ReportsTheExtensionsDrivesAndKeepsTheRegisters) {
  struct Case {
    std::vector<DriveMapping> Drives;
    uint16_t Count;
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
    Regs.AX = 0x1500;
    // Asked again with what it returned, it answers the same.
    for (int Query = 0; Query < 3; ++Query) {
      CdRomQuery(Regs);
      EXPECT_EQ(Regs.BX, Each.Count) << "query " << Query;
      if (Each.Count > 0) {
        EXPECT_EQ(Regs.CX, Each.FirstDrive) << "query " << Query;
      }
    }
  }
}

}  // namespace
