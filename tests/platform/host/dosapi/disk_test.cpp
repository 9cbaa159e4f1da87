// The free-space calls, get disk free space and the extended one (fixed geometries, host file
// systems in DOS terms, drives that are not there), and the CD-ROM installation check.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "platform/host/dosapi/services.h"
#include "platform/pc.h"
#include "support/dos_session.h"
#include "support/temp_dir.h"

namespace {

using host::DriveKind;
using test_support::MakeDrive;

// DOS reports cluster counts in 16-bit words, so the cluster doubles from one 512-byte sector up
// to 64 sectors until the total fits in 65535. At 65536 * 512 bytes one-sector clusters are one
// too many, so two sectors give 32768 clusters. Beyond 64 sectors the count itself is capped.
TEST(HostDiskGeometry, MapsHostSizesToDosFigures) {
  struct Case {
    const char* Name;
    std::uint64_t TotalBytes;
    std::uint64_t FreeBytes;
    std::uint16_t SectorsPerCluster;
    std::uint16_t TotalClusters;
    std::uint16_t FreeClusters;
  };
  // The 64-bit type carries the products below: 1024 * 1024 * MiB is 2^40, which a 32-bit int
  // cannot hold.
  constexpr std::uint64_t MiB = 1024 * 1024;
  // Both counts round down to whole clusters: 1000000 free bytes / 512 is 1953.1, so 1953, and 512
  // free bytes under a 1024-byte cluster give 0. With the largest cluster of 32768 bytes, 100 MiB
  // free is 3200 clusters, while half a terabyte exceeds the word and stops at 65535. Free space
  // is held to the total, as the last row shows.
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
    // The trace puts the row's name into a failure message; the EXPECT checks go on after a
    // failure, so one run shows the faults of all rows.
    SCOPED_TRACE(Each.Name);
    const host::DiskGeometry Figures = host::GeometryFromHostSizes(Each.TotalBytes, Each.FreeBytes);
    EXPECT_EQ(Figures.BytesPerSector, 512);
    EXPECT_EQ(Figures.SectorsPerCluster, Each.SectorsPerCluster);
    EXPECT_EQ(Figures.TotalClusters, Each.TotalClusters);
    EXPECT_EQ(Figures.FreeClusters, Each.FreeClusters);
  }
}

// The extended figures hold cluster counts in 32 bits, so a file-system block can serve as the
// cluster: 4096 / 512 gives 8 sectors. Blocks are merged by doubling only when their number
// exceeds 0xFFFFFFFF.
TEST(HostDiskGeometry, MapsFileSystemBlocksToExtendedFigures) {
  struct Case {
    const char* Name;
    // The inputs are 64 bits wide because the last two rows exceed a dword before blocks are
    // merged.
    std::uint64_t Blocks, Available, BlockBytes;
    std::uint32_t SectorsPerCluster, TotalClusters, FreeClusters;
  };
  // A block that is not a multiple of 512 bytes falls back to one-sector clusters over the byte
  // total: 1000 * 100 / 512 gives 195. A block size of 0 must not divide and yields empty figures.
  // In the last row 2^46 blocks shrink by 2^15 to 2^31 clusters, so the 2 sectors of a block
  // become 2^16 and the 2^40 available blocks become 2^25.
  const std::vector<Case> Cases = {
      {"4 KB blocks", 1000000, 250000, 4096, 8, 1000000, 250000},
      {"512-byte blocks", 70000, 10, 512, 1, 70000, 10},
      {"blocks of no whole sector", 1000, 100, 100, 1, 195, 19},
      {"no block size", 1000, 100, 0, 1, 0, 0},
      {"available beyond total", 10, 20, 4096, 8, 10, 10},
      {"the last count that fits", 0xFFFFFFFF, 1, 4096, 8, 0xFFFFFFFF, 1},
      {"one block more: clusters of two blocks", 0x100000000, 3, 4096, 16, 0x80000000, 1},
      {"64 PiB of 1 KB blocks", 1ULL << 46, 1ULL << 40, 1024, 1U << 16, 1U << 31, 1U << 25},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    const host::DiskGeometry Figures =
        host::ExtendedGeometryFromHostSizes(Each.Blocks, Each.Available, Each.BlockBytes);
    EXPECT_EQ(Figures.BytesPerSector, 512U);
    EXPECT_EQ(Figures.SectorsPerCluster, Each.SectorsPerCluster);
    EXPECT_EQ(Figures.TotalClusters, Each.TotalClusters);
    EXPECT_EQ(Figures.FreeClusters, Each.FreeClusters);
  }
}

// The members depend on their order: the options need folders in Dir, and the session is built
// from the options. Destruction runs backwards, so the session ends before the temporary folder
// goes.
class DiskFreeSpaceTest : public ::testing::Test {
 protected:
  // The drives cover the different sources of figures: a fixed geometry on C:, E: and K:, no
  // medium on D:, and the host's own file system on F:. The order in the list matters too, since a
  // test below reaches F: as Drives[3].
  host::DosOptions MakeOptions() {
    host::DosOptions Options;
    host::DriveMapping C = MakeDrive('C', Dir.MakeFolder("c"));
    C.Geometry = host::DiskGeometry{512, 64, 65535, 1000};
    host::DriveMapping E = MakeDrive('E', Dir.MakeFolder("e"), DriveKind::CdRom);
    E.Geometry = host::DiskGeometry{2048, 1, 300, 0};
    host::DriveMapping K = MakeDrive('K', Dir.MakeFolder("k"));
    // Both counts are beyond 65535 but fit in a dword, so the older call has to cap them where the
    // extended call can return them in full.
    K.Geometry = host::DiskGeometry{512, 64, 4294967295, 70000};
    Options.Drives = {C, MakeDrive('D', "", DriveKind::NoMedium), E,
                      MakeDrive('F', Dir.MakeFolder("f")), K};
    return Options;
  }
  // Sets the extended error to 2, as a failed open of a missing file does.
  static void MarkExtendedError() {
    FileHandle Handle = 0;
    // ASSERT_EQ returns from this helper only; the calling test records the failure and runs on.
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
  // Recognisable start values show whether a refused call left the registers alone. DX carries the
  // drive number in its low byte, so its marker 33h sits in the high byte and the expected value
  // is the two combined.
  constexpr std::uint16_t Bx = 0x1111, Cx = 0x2222, Dh = 0x3300;
  // On success AX is sectors per cluster, BX free clusters, CX bytes per sector and DX total
  // clusters. Drives count from 1 for A:, with 0 for the current drive, so 11 is K: and 27 lies
  // one past Z:. An unmapped drive leaves error 15, a drive without a medium 21.
  const std::vector<Case> Cases = {
      {0, 64, 1000, 512, 65535, 2},       // current drive: C:
      {3, 64, 1000, 512, 65535, 2},       // C: with its geometry
      {5, 1, 0, 2048, 300, 2},            // E: a CD-ROM with its geometry
      {11, 64, 65535, 512, 65535, 2},     // K: beyond the word ceiling, capped as on DOS 7
      {1, 0xFFFF, Bx, Cx, Dh | 1, 15},    // A:
      {2, 0xFFFF, Bx, Cx, Dh | 2, 15},    // B:
      {4, 0xFFFF, Bx, Cx, Dh | 4, 21},    // D: no medium
      {7, 0xFFFF, Bx, Cx, Dh | 7, 15},    // G: not mapped
      {27, 0xFFFF, Bx, Cx, Dh | 27, 15},  // beyond Z:
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(static_cast<int>(Each.Drive));
    // The mark is renewed for every row because a refused row leaves 15 or 21 behind; a successful
    // row must then still show 2.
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
  // The size of the host's disk is unknown here, so the checks are on the form of the answer and
  // not on exact figures.
  EXPECT_EQ(Regs.CX, 512);
  // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4. The lower
  // bound is needed because 0 would pass that test as well.
  EXPECT_TRUE(Regs.AX >= 1 && Regs.AX <= 64 && (Regs.AX & (Regs.AX - 1)) == 0) << Regs.AX;
  EXPECT_GT(Regs.DX, 0);
  EXPECT_LE(Regs.BX, Regs.DX);
}

// The extended free-space call with the root path at 2000:0010 and the structure at
// 2000:0100, whose bytes start as FFh; the registers that come back, the structure and the
// extended error after it.
struct ExtendedCall {
  Registers Regs;
  std::vector<std::uint32_t> Dwords;  // the ten dwords from offset 4
  // After a refused call both words read FFFFh, the fill pattern, and not the zeros set here.
  std::uint16_t Size = 0, Version = 0;
  bool Untouched = true;  // every byte of the structure still FFh
};

// Writes the path and the fill pattern into DOS memory, makes the call and copies the results out,
// so that a test can compare plain values. The default 2Ch is 44 bytes: two words and ten dwords.
ExtendedCall CallExtendedFreeSpace(const std::string& RootPath, std::uint16_t BufferBytes = 0x2C,
                                   std::uint16_t Flags = 0) {
  constexpr FarPtr Path{0x2000, 0x0010};
  constexpr FarPtr Structure{0x2000, 0x0100};
  // The added zero byte counts in size(), so the loop writes it as well. Without it an empty path
  // would write nothing and the call would read the path of an earlier call.
  const std::string Asciiz = RootPath + '\0';
  for (std::size_t Index = 0; Index < Asciiz.size(); ++Index) {
    PokeByte(OffsetBy(Path, static_cast<std::uint16_t>(Index)),
             static_cast<std::uint8_t>(Asciiz[Index]));
  }
  // The fill covers 30h bytes, four more than the structure, so the check for an untouched buffer
  // also reaches just past its end. FFh also tells a reserved dword that was written as 0 from one
  // that was skipped.
  for (std::uint16_t Index = 0; Index < 0x30; ++Index) {
    PokeByte(OffsetBy(Structure, Index), 0xFF);
  }
  ExtendedCall Call;
  Call.Regs.AX = 0x7303;
  Call.Regs.DS = Path.Segment;
  Call.Regs.DX = Path.Offset;
  Call.Regs.ES = Structure.Segment;
  Call.Regs.DI = Structure.Offset;
  Call.Regs.CX = BufferBytes;
  // The caller chooses the flags on entry, so a test can show that success clears a set carry and
  // that a refusal sets a clear one.
  Call.Regs.Flags = Flags;
  host::DosInterrupt(Call.Regs);
  Call.Size = PeekWord(Structure);
  Call.Version = PeekWord(OffsetBy(Structure, 2));
  for (std::uint16_t Index = 0; Index < 10; ++Index) {
    // The dwords start behind the two words; the last one, Index 9, lies at offset 40 and ends at
    // 44.
    Call.Dwords.push_back(
        PeekDword(OffsetBy(Structure, static_cast<std::uint16_t>(4 + 4 * Index))));
  }
  for (std::uint16_t Index = 0; Index < 0x30; ++Index) {
    Call.Untouched = Call.Untouched && PeekByte(OffsetBy(Structure, Index)) == 0xFF;
  }
  return Call;
}

// Sector counts are clusters times sectors per cluster: C: has 1000 * 64 = 64000 free and 65535 *
// 64 = 4194240 in total. For K: the free product 4480000 fits, but the total is too large for a
// dword. The lower-case "e:\" shows that the letter's case does not matter.
TEST_F(DiskFreeSpaceTest, ExtendedCallFillsTheStructureWithTheTrueFigures) {
  struct Case {
    const char* RootPath;
    std::vector<std::uint32_t> Dwords;  // SPC, BPS, free, total clusters; free, total sectors;
                                        // free, total allocation units; reserved
  };
  const std::vector<Case> Cases = {
      {"C:\\", {64, 512, 1000, 65535, 64000, 4194240, 1000, 65535, 0, 0}},
      {"e:\\", {1, 2048, 0, 300, 0, 300, 0, 300, 0, 0}},
      // Sector counts beyond a dword stay at its top.
      {"K:\\", {64, 512, 70000, 4294967295, 4480000, 0xFFFFFFFF, 70000, 4294967295, 0, 0}},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.RootPath);
    MarkExtendedError();
    // Carry is set on entry, so the next check fails if the call merely leaves the flags as they
    // were.
    const ExtendedCall Call = CallExtendedFreeSpace(Each.RootPath, 0x2C, CarryFlag);
    EXPECT_EQ(Call.Regs.Flags & CarryFlag, 0);
    EXPECT_EQ(Call.Size, 0x2C);
    EXPECT_EQ(Call.Version, 0);
    EXPECT_EQ(Call.Dwords, Each.Dwords);
    EXPECT_EQ(host::LastExtendedError().Code, 2);
  }
}

TEST_F(DiskFreeSpaceTest, ExtendedCallOfAFolderDriveCountsItsFileSystemBlocks) {
  // The struct keyword is required because a function of the same name hides the type.
  struct statvfs FileSystem {};
  ASSERT_EQ(statvfs(Given.Drives[3].HostPath.c_str(), &FileSystem), 0);
  const ExtendedCall Call = CallExtendedFreeSpace("F:\\");
  // This has to stop the test: after a refusal the dwords would hold only the fill pattern.
  ASSERT_EQ(Call.Regs.Flags & CarryFlag, 0);
  // The widening to 64 bits comes before the multiplication, and the total below is then computed
  // in 64 bits too, since a disk's bytes can exceed a dword.
  const std::uint64_t ClusterBytes = std::uint64_t{Call.Dwords[0]} * Call.Dwords[1];
  EXPECT_EQ(Call.Dwords[1], 512U);
  EXPECT_EQ(Call.Dwords[3] * ClusterBytes,
            std::uint64_t{FileSystem.f_blocks} * FileSystem.f_frsize);
  // Free space can change between two questions to the host, so it is compared with the total and
  // not with the statvfs result.
  EXPECT_LE(Call.Dwords[2], Call.Dwords[3]);
}

// A refusal reports its code twice, in AX and as the extended error, and writes nothing to the
// buffer. A path without a drive letter, empty or "\GT", is refused with 15 and does not fall back
// to the current drive. The buffer of 2Bh bytes is one byte short of the 44 needed.
TEST_F(DiskFreeSpaceTest, ExtendedCallRefusalsSetCarryAndTheError) {
  struct Case {
    const char* RootPath;
    std::uint16_t BufferBytes;
    std::uint16_t Error;
  };
  const std::vector<Case> Cases = {
      {"D:\\", 0x2C, 21},  // no medium
      {"G:\\", 0x2C, 15},  // not mapped
      {"A:\\", 0x2C, 15}, {"", 0x2C, 15},
      {"\\GT", 0x2C, 15}, {"C:\\", 0x2B, 24},  // a buffer too short for the structure
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.RootPath);
    MarkExtendedError();
    const ExtendedCall Call = CallExtendedFreeSpace(Each.RootPath, Each.BufferBytes);
    EXPECT_EQ(Call.Regs.Flags & CarryFlag, CarryFlag);
    EXPECT_EQ(Call.Regs.AX, Each.Error);
    EXPECT_EQ(host::LastExtendedError().Code, Each.Error);
    EXPECT_TRUE(Call.Untouched);
  }
}

// With the option off, AX goes from 7303h to 7300h: AL is cleared and AH stays. Carry tells the
// caller nothing here, as it comes back the way it went in.
TEST(HostExtendedFreeSpace, DosWithoutTheCallAnswersAlZeroAndChangesNothing) {
  test_support::TempDir Dir;
  host::DosOptions Options;
  Options.Drives = {MakeDrive('C', Dir.Path())};
  Options.ExtendedFreeSpace = false;
  test_support::DosSession Session(Options);
  // Bit 0 of the flags is carry, so the two turns enter with it clear and set.
  for (const std::uint16_t Flags : {0, 1}) {
    const ExtendedCall Call = CallExtendedFreeSpace("C:\\", 0x2C, Flags);
    EXPECT_EQ(Call.Regs.AX, 0x7300);
    EXPECT_EQ(Call.Regs.Flags, Flags);
    EXPECT_TRUE(Call.Untouched);
    // Nothing has failed in this new session, so 0 shows that the unsupported call records no
    // error either.
    EXPECT_EQ(host::LastExtendedError().Code, 0);
  }
  // Get disk free space still answers.
  Registers Regs;
  Regs.AX = 0x3600;
  Regs.DX = 3;
  host::DosInterrupt(Regs);
  EXPECT_EQ(Regs.CX, 512);
}

struct CdRomCase {
  const char* Name;
  std::vector<host::DriveMapping> Drives;
  std::uint16_t BX, CX;  // expected; without CD-ROM drives the sentinels come back
};

// BX is the number of CD-ROM drives and CX the lowest of their letters, counted from 0 for A:.
// That makes E: 4 here, while the free-space call above numbers it 5. The order of the list has no
// influence: G: stands before E:, yet the answer is 4.
TEST(HostCdRomCheck, CountsCdRomDrivesAndNamesTheFirst) {
  test_support::TempDir Dir;
  const std::string Folder = Dir.MakeFolder("d");
  host::DriveMapping EmptyCdRom = MakeDrive('H', "", DriveKind::CdRom);
  // The drive counts even without a disc, because the check asks for drives and not for media.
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
    // BX and CX are not set before the first round, so the zeros expected in the row without
    // CD-ROM drives rely on the registers starting at 0.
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

// A CD-ROM drive is mapped, so the registers stay as they were because of the function number in
// AX and not for want of a drive.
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
