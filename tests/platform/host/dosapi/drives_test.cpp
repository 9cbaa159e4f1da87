// The KALMEX_DRIVES form with each of its faults, and the drive table made from host mounts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/host/dosapi/services.h"
#include "support/temp_dir.h"

namespace {

using host::DriveKind;

struct ExpectedDrive {
  char Letter;
  std::string Folder;  // relative to the temporary folder; "-" for an empty path
  DriveKind Kind;
  bool HasMedium;
  std::string Geometry;  // "BPS:SPC:TOTAL:FREE", or "" for the host's own figures
};

std::string GeometryText(const std::optional<host::DiskGeometry>& Geometry) {
  if (!Geometry) {
    return "";
  }
  return std::to_string(Geometry->BytesPerSector) + ":" +
         std::to_string(Geometry->SectorsPerCluster) + ":" +
         std::to_string(Geometry->TotalClusters) + ":" + std::to_string(Geometry->FreeClusters);
}

class DriveTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir.MakeFolder("c");
    Dir.MakeFolder("e e");
    Dir.WriteFile("plain.txt", "not a folder");
  }
  // Puts the temporary folder's path in for every "@".
  std::string Expand(const std::string& Form) const {
    std::string Value;
    for (char Byte : Form) {
      Value += Byte == '@' ? Dir.Path() : std::string(1, Byte);
    }
    return Value;
  }
  test_support::TempDir Dir;
};

TEST_F(DriveTableTest, AcceptsEveryPartOfTheForm) {
  struct Case {
    std::string Value;
    std::vector<ExpectedDrive> Drives;
  };
  const std::vector<Case> Cases = {
      {"", {}},
      {"C=@/c", {{'C', "c", DriveKind::FixedDisk, true, ""}}},
      {"  c=@/c ;  e=@/e e,cdrom  ",
       {{'C', "c", DriveKind::FixedDisk, true, ""}, {'E', "e e", DriveKind::CdRom, true, ""}}},
      {"C=@/c;", {{'C', "c", DriveKind::FixedDisk, true, ""}}},
      {"D=,nomedia", {{'D', "-", DriveKind::NoMedium, false, ""}}},
      {"D=@/nowhere,nomedia", {{'D', "nowhere", DriveKind::NoMedium, false, ""}}},
      {"Z=@/c,geometry=512:64:65535:1000",
       {{'Z', "c", DriveKind::FixedDisk, true, "512:64:65535:1000"}}},
      {"F=@/c,geometry=1:1:1:0", {{'F', "c", DriveKind::FixedDisk, true, "1:1:1:0"}}},
      {"D=@/c,geometry=65535:65535:4294967295:4294967295",
       {{'D', "c", DriveKind::FixedDisk, true, "65535:65535:4294967295:4294967295"}}},
      {"G=@/c,CDROM,nomedia", {{'G', "c", DriveKind::CdRom, false, ""}}},
      {"H=@/c, cdrom , geometry=2048:1:300:300",
       {{'H', "c", DriveKind::CdRom, true, "2048:1:300:300"}}},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Value);
    std::vector<host::DriveMapping> Drives;
    std::string Error = "untouched";
    ASSERT_TRUE(host::ParseDriveTable(Expand(Each.Value), Drives, Error)) << Error;
    EXPECT_EQ(Error, "");
    ASSERT_EQ(Drives.size(), Each.Drives.size());
    for (std::size_t Index = 0; Index < Drives.size(); ++Index) {
      const ExpectedDrive& Want = Each.Drives[Index];
      EXPECT_EQ(Drives[Index].Letter, Want.Letter);
      EXPECT_EQ(Drives[Index].HostPath, Want.Folder == "-" ? "" : Dir.PathOf(Want.Folder));
      EXPECT_EQ(Drives[Index].Kind, Want.Kind);
      EXPECT_EQ(Drives[Index].HasMedium, Want.HasMedium);
      EXPECT_EQ(GeometryText(Drives[Index].Geometry), Want.Geometry);
    }
  }
}

TEST_F(DriveTableTest, RejectsEachFaultNamingTheEntry) {
  struct Case {
    std::string Value;
    std::string Entry;  // the entry that the error line must name
    std::string Reason;
  };
  const std::vector<Case> Cases = {
      {"A=@/c", "A=@/c", "cannot be mapped"},
      {"C=@/c; b=@/c", "b=@/c", "cannot be mapped"},
      {"C=@/c;c=@/e e", "c=@/e e", "given twice"},
      {"C=@/c,floppy", "C=@/c,floppy", "unknown flag 'floppy'"},
      {"C=@/c,geometry", "C=@/c,geometry", "unknown flag"},
      {"C=@/c,geometry=512:64:65535", "C=@/c,geometry=512:64:65535", "geometry must be"},
      {"C=@/c,geometry=0:64:100:0", "C=@/c,geometry=0:64:100:0", "geometry must be"},
      {"C=@/c,geometry=512:64:4294967296:0", "C=@/c,geometry=512:64:4294967296:0",
       "geometry must be"},
      {"C=@/c,geometry=512:64:99999999999999999999:0",
       "C=@/c,geometry=512:64:99999999999999999999:0", "geometry must be"},
      {"C=@/c,geometry=65536:64:100:0", "C=@/c,geometry=65536:64:100:0", "geometry must be"},
      {"C=@/c,geometry=512:65536:100:0", "C=@/c,geometry=512:65536:100:0", "geometry must be"},
      {"C=@/c,geometry=512:64:100:101", "C=@/c,geometry=512:64:100:101", "geometry must be"},
      {"C=@/c,geometry=512:+1:100:1", "C=@/c,geometry=512:+1:100:1", "geometry must be"},
      {"C=@/c,geometry=512:1x:100:1", "C=@/c,geometry=512:1x:100:1", "geometry must be"},
      {"C=@/c,geometry=512: 1:100:1", "C=@/c,geometry=512: 1:100:1", "geometry must be"},
      {"C=@/c,geometry=1:1:1:1,geometry=1:1:1:1", "C=@/c,geometry=1:1:1:1,geometry=1:1:1:1",
       "given twice"},
      {"C=@/nowhere", "C=@/nowhere", "is not an existing folder"},
      {"C=@/plain.txt", "C=@/plain.txt", "is not an existing folder"},
      {"C=", "C=", "is not an existing folder"},
      {"=@/c", "=@/c", "expected a drive letter"},
      {"CD=@/c", "CD=@/c", "expected a drive letter"},
      {"1=@/c", "1=@/c", "expected a drive letter"},
      {"C@/c", "C@/c", "expected a drive letter"},
      {"C=@/c;D", "D", "expected a drive letter"},
      // Control bytes are shown escaped, so that the report stays one line.
      {"C=@/c;\nD=@/c", "\\x0AD=@/c", "expected a drive letter"},
      {"C=@/c\x1B[2J", "C=@/c\\x1B[2J", "is not an existing folder"},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Value);
    std::vector<host::DriveMapping> Drives;
    std::string Error;
    EXPECT_FALSE(host::ParseDriveTable(Expand(Each.Value), Drives, Error));
    EXPECT_TRUE(Drives.empty());
    const std::string QuotedEntry = std::string("\"").append(Expand(Each.Entry)).append("\"");
    EXPECT_NE(Error.find(QuotedEntry), std::string::npos) << Error;
    EXPECT_NE(Error.find(Each.Reason), std::string::npos) << Error;
    EXPECT_EQ(Error.find_first_of("\n\x1B"), std::string::npos) << "one line only: " << Error;
  }
}

TEST(HostMountTable, TakesDiskAndNetworkFileSystemsOnceInMountOrder) {
  const std::string MountInfo =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "23 22 0:5 / /proc rw,nosuid - proc proc rw\n"
      "24 22 0:20 / /dev rw - devtmpfs udev rw,size=100k\n"
      "25 24 0:21 / /dev/pts rw - devpts devpts rw\n"
      "26 22 8:17 / /home rw shared:2 master:1 - ext4 /dev/sdb1 rw\n"
      "27 22 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
      "28 22 8:17 / /mnt/again rw - ext4 /dev/sdb1 rw\n"
      "29 22 8:17 /user/sub /srv/sub rw - ext4 /dev/sdb1 rw\n"
      "30 22 0:40 / /net/share rw - nfs4 server:/export rw\n"
      "31 22 0:41 / /run rw - tmpfs tmpfs rw\n"
      "32 22 8:1 /var/lib/x/hosts /etc/hosts rw - ext4 /dev/sda1 rw\n"
      "33 22 8:33 / /mnt/my\\040disk rw - ext4 /dev/sdc1 rw\n"
      "34 22 8:49 /file /etc/passwd-like rw - ext4 /dev/sdd1 rw\n"
      "35 22 0:30 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
      "36 22 11:1 / /media/dvd ro - udf /dev/sr1 ro\n"
      "37 22 0:50 / /srv/sub-other rw - xfs /dev/sde1 rw\n"
      "not a mount line\n";
  const auto IsFolder = [](const std::string& Path) { return Path != "/etc/passwd-like"; };
  const std::vector<host::DriveMapping> Drives = host::DriveTableFromMountInfo(MountInfo, IsFolder);
  const std::vector<std::tuple<char, std::string, DriveKind>> Expected = {
      {'C', "/", DriveKind::FixedDisk},
      {'D', "/home", DriveKind::FixedDisk},
      {'E', "/media/cd", DriveKind::CdRom},
      {'F', "/net/share", DriveKind::FixedDisk},
      {'G', "/mnt/my disk", DriveKind::FixedDisk},
      {'H', "/media/dvd", DriveKind::CdRom},
      {'I', "/srv/sub-other", DriveKind::FixedDisk}};
  ASSERT_EQ(Drives.size(), Expected.size());
  for (std::size_t Index = 0; Index < Drives.size(); ++Index) {
    EXPECT_EQ(Drives[Index].Letter, std::get<0>(Expected[Index]));
    EXPECT_EQ(Drives[Index].HostPath, std::get<1>(Expected[Index]));
    EXPECT_EQ(Drives[Index].Kind, std::get<2>(Expected[Index]));
    EXPECT_FALSE(Drives[Index].Geometry.has_value());
  }
}

TEST(HostMountTable, AFolderMountedOverCountsOnceAsWhatShowsThere) {
  const std::string MountInfo =
      "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "2 1 8:17 / /data rw - ext4 /dev/sdb1 rw\n"
      "3 1 8:33 / /home rw - ext4 /dev/sdc1 rw\n"
      "4 1 11:0 / /data ro - iso9660 /dev/sr0 ro\n";
  const auto Drives =
      host::DriveTableFromMountInfo(MountInfo, [](const std::string&) { return true; });
  ASSERT_EQ(Drives.size(), 3U);
  EXPECT_EQ(Drives[1].HostPath, "/home");
  EXPECT_EQ(Drives[2].HostPath, "/data");
  EXPECT_EQ(Drives[2].Kind, DriveKind::CdRom);
}

TEST(HostMountTable, EndsAtZ) {
  std::string MountInfo = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
  for (int Index = 0; Index < 30; ++Index) {
    MountInfo += std::to_string(Index + 2) + " 1 9:" + std::to_string(Index) + " / /m" +
                 std::to_string(Index) + " rw - ext4 /dev/x rw\n";
  }
  const auto Drives =
      host::DriveTableFromMountInfo(MountInfo, [](const std::string&) { return true; });
  ASSERT_EQ(Drives.size(), 24U);  // C to Z
  EXPECT_EQ(Drives.back().Letter, 'Z');
  EXPECT_EQ(Drives.back().HostPath, "/m22");
}

TEST(HostMountTable, ThisMachineHasCAtTheRootAndDistinctFolders) {
  const std::vector<host::DriveMapping> Drives = host::HostDriveTable();
  ASSERT_FALSE(Drives.empty());
  EXPECT_EQ(Drives.front().Letter, 'C');
  EXPECT_EQ(Drives.front().HostPath, "/");
  std::set<std::string> Folders;
  for (std::size_t Index = 0; Index < Drives.size(); ++Index) {
    EXPECT_EQ(Drives[Index].Letter, static_cast<char>('C' + Index));
    EXPECT_TRUE(Folders.insert(Drives[Index].HostPath).second) << Drives[Index].HostPath;
  }
}

}  // namespace
