// Get disk free space (fixed geometries, host file systems in DOS terms, drives that are not
// there) and the CD-ROM extension installation check.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/dosfile.h"
#include "platform/host/dosapi/services.h"
#include "platform/pc.h"
#include "support/dos_session.h"
#include "support/temp_dir.h"

namespace {

using host::DriveKind;
using test_support::MakeDrive;

TEST(HostDiskGeometry, MapsHostSizesToDosFigures) {
  struct Case {
    const char* Name;
    std::uint64_t TotalBytes;
    std::uint64_t FreeBytes;
    std::uint16_t SectorsPerCluster;
    std::uint16_t TotalClusters;
    std::uint16_t FreeClusters;
  };
  constexpr std::uint64_t MiB = 1024 * 1024;
  const std::vector<Case> Cases = {
      {"empty", 0, 0, 1, 0, 0},
      {"small", 10 * MiB, 1000000, 1, 20480, 1953},
      {"exact fit of one-sector clusters", 65535ULL * 512, 65535ULL * 512, 1, 65535, 65535},
      {"one sector more", 65536ULL * 512, 512, 2, 32768, 0},
      {"partial cluster", 65536ULL * 512 + 1023, 1023, 2, 32768, 0},
      {"exact fit of the ceiling", 65535ULL * 32768, 1000ULL * 32768 + 32767, 64, 65535, 1000},
      {"just beyond the ceiling", 65535ULL * 32768 + 32768, 0, 64, 65535, 0},
      {"a terabyte", 1024 * 1024 * MiB, 100 * MiB, 64, 65535, 3200},
      {"a terabyte, half free", 1024 * 1024 * MiB, 512 * 1024 * MiB, 64, 65535, 65535},
      {"free beyond total", 10 * MiB, 20 * MiB, 1, 20480, 20480},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    const host::DiskGeometry Figures = host::GeometryFromHostSizes(Each.TotalBytes, Each.FreeBytes);
    EXPECT_EQ(Figures.BytesPerSector, 512);
    EXPECT_EQ(Figures.SectorsPerCluster, Each.SectorsPerCluster);
    EXPECT_EQ(Figures.TotalClusters, Each.TotalClusters);
    EXPECT_EQ(Figures.FreeClusters, Each.FreeClusters);
  }
}

class DiskFreeSpaceTest : public ::testing::Test {
 protected:
  host::DosOptions MakeOptions() {
    host::DosOptions Options;
    host::DriveMapping C = MakeDrive('C', Dir.MakeFolder("c"));
    C.Geometry = host::DiskGeometry{512, 64, 65535, 1000};
    host::DriveMapping E = MakeDrive('E', Dir.MakeFolder("e"), DriveKind::CdRom);
    E.Geometry = host::DiskGeometry{2048, 1, 300, 0};
    Options.Drives = {C, MakeDrive('D', "", DriveKind::NoMedium), E,
                      MakeDrive('F', Dir.MakeFolder("f"))};
    return Options;
  }
  // Sets the extended error to 2, as a failed open of a missing file does.
  static void MarkExtendedError() {
    FileHandle Handle = 0;
    ASSERT_EQ(DosOpen(View("C:\\eztest.tst"), OpenAccess::Read, Handle), DosError::FileNotFound);
  }
  test_support::TempDir Dir;
  host::DosOptions Given = MakeOptions();
  test_support::DosSession Session{Given};
};

TEST_F(DiskFreeSpaceTest, RegistersForEachKindOfDrive) {
  struct Case {
    std::uint8_t Drive;
    std::uint16_t AX, BX, CX, DX;  // what comes back; BX, CX, DX unchanged where AX = FFFFh
    std::uint16_t ExtendedCode;    // 2 = left as it was
  };
  constexpr std::uint16_t Bx = 0x1111, Cx = 0x2222, Dh = 0x3300;
  const std::vector<Case> Cases = {
      {0, 64, 1000, 512, 65535, 2},       // current drive: C:
      {3, 64, 1000, 512, 65535, 2},       // C: with its geometry
      {5, 1, 0, 2048, 300, 2},            // E: a CD-ROM with its geometry
      {1, 0xFFFF, Bx, Cx, Dh | 1, 15},    // A:
      {2, 0xFFFF, Bx, Cx, Dh | 2, 15},    // B:
      {4, 0xFFFF, Bx, Cx, Dh | 4, 21},    // D: no medium
      {7, 0xFFFF, Bx, Cx, Dh | 7, 15},    // G: not mapped
      {27, 0xFFFF, Bx, Cx, Dh | 27, 15},  // beyond Z:
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(static_cast<int>(Each.Drive));
    MarkExtendedError();
    Registers Regs;
    Regs.AX = 0x3600;
    Regs.BX = Bx;
    Regs.CX = Cx;
    Regs.DX = Dh | Each.Drive;
    host::DosInterrupt(Regs);
    EXPECT_EQ(Regs.AX, Each.AX);
    EXPECT_EQ(Regs.BX, Each.BX);
    EXPECT_EQ(Regs.CX, Each.CX);
    EXPECT_EQ(Regs.DX, Each.DX);
    EXPECT_EQ(host::LastExtendedError().Code, Each.ExtendedCode);
  }
}

TEST_F(DiskFreeSpaceTest, HostFolderReportsItsFileSystem) {
  Registers Regs;
  Regs.AX = 0x3600;
  Regs.DX = 6;  // F:, a host folder without a geometry
  host::DosInterrupt(Regs);
  EXPECT_EQ(Regs.CX, 512);
  EXPECT_TRUE(Regs.AX >= 1 && Regs.AX <= 64 && (Regs.AX & (Regs.AX - 1)) == 0) << Regs.AX;
  EXPECT_GT(Regs.DX, 0);
  EXPECT_LE(Regs.BX, Regs.DX);
}

struct CdRomCase {
  const char* Name;
  std::vector<host::DriveMapping> Drives;
  std::uint16_t BX, CX;  // expected; without CD-ROM drives the sentinels come back
};

TEST(HostCdRomCheck, CountsCdRomDrivesAndNamesTheFirst) {
  test_support::TempDir Dir;
  const std::string Folder = Dir.MakeFolder("d");
  host::DriveMapping EmptyCdRom = MakeDrive('H', "", DriveKind::CdRom);
  EmptyCdRom.HasMedium = false;
  const std::vector<CdRomCase> Cases = {
      {"none", {MakeDrive('C', Folder), MakeDrive('D', "", DriveKind::NoMedium)}, 0, 0},
      {"one at E:", {MakeDrive('C', Folder), MakeDrive('E', Folder, DriveKind::CdRom)}, 1, 4},
      {"two, listed out of order",
       {MakeDrive('G', Folder, DriveKind::CdRom), MakeDrive('C', Folder),
        MakeDrive('E', Folder, DriveKind::CdRom)},
       2,
       4},
      {"one without a disc", {MakeDrive('C', Folder), EmptyCdRom}, 1, 7},
  };
  for (const CdRomCase& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    host::DosOptions Options;
    Options.Drives = Each.Drives;
    test_support::DosSession Session(Options);
    Registers Regs;
    Regs.AX = 0x1500;
    Regs.DX = 0x4444;
    Regs.SI = 0x5555;
    // Asking again with what came back gives the same answer.
    for (int Round = 0; Round < 2; ++Round) {
      host::MultiplexInterrupt(Regs);
      EXPECT_EQ(Regs.AX, 0x1500);
      EXPECT_EQ(Regs.BX, Each.BX);
      EXPECT_EQ(Regs.CX, Each.CX);
      EXPECT_EQ(Regs.DX, 0x4444);
      EXPECT_EQ(Regs.SI, 0x5555);
      EXPECT_EQ(Regs.Flags, 0);
    }
  }
}

TEST(HostCdRomCheck, OtherMultiplexCallsChangeNothing) {
  test_support::TempDir Dir;
  host::DosOptions Options;
  Options.Drives = {MakeDrive('E', Dir.Path(), DriveKind::CdRom)};
  test_support::DosSession Session(Options);
  Registers Regs;
  Regs.AX = 0x1600;
  Regs.BX = 0x1234;
  Regs.CX = 0x5678;
  host::MultiplexInterrupt(Regs);
  EXPECT_EQ(Regs.AX, 0x1600);
  EXPECT_EQ(Regs.BX, 0x1234);
  EXPECT_EQ(Regs.CX, 0x5678);
}

}  // namespace
