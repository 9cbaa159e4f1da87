// The KALMEX_DRIVES form with each of its faults, and its auto entry.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/host/dosapi/services.h"
#include "support/temp_dir.h"

namespace {

using host::DriveKind;

// Feeds drive-table texts to host::ParseDriveTable and compares the drives, the error line and the
// auto flag that come back. The fixture makes a small folder tree for each test, and Expand writes
// its path into the texts in place of "@", so the cases can be tables of constants. Accepted texts
// are held field by field against ExpectedDrive rows, with the geometry flattened to a text for
// comparison. Refused texts must leave the list of drives empty and name the faulty entry on a
// single line. The last two tests cover pinned folders that must be mount points, and the auto
// entry.
struct ExpectedDrive {
  char Letter;
  std::string Folder;  // relative to the temporary folder; "-" for an empty path
  DriveKind Kind;
  // Kept apart from the kind, because the two can differ: a CDROM entry with nomedia stays a CdRom
  // but has no medium.
  bool HasMedium;
  std::string Geometry;  // "BPS:SPC:TOTAL:FREE", or "" for the host's own figures
};

// A missing geometry gives "", which no present one can give, since that has three colons at
// least. The text thus tells "not given" from any set of figures.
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
  // "e e" has a blank inside, to show that trimming stops at the ends of a path. plain.txt exists
  // but is no folder, and "nowhere" is left unmade on purpose; the refused cases need both.
  void SetUp() override {
    Dir.MakeFolder("c");
    Dir.MakeFolder("e e");
    Dir.WriteFile("plain.txt", "not a folder");
  }
  // Puts the temporary folder's path in for every "@".
  std::string Expand(const std::string& Form) const {
    // The text is built byte by byte and what was put in is not scanned again, so a temporary path
    // that itself contains "@" does no harm.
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
  // The cases fix the free parts of the form: small letters, blanks round entries and flags, flags
  // in either case, and a semicolon at the end. With nomedia the folder may be missing or left
  // out. The geometry goes to its limits, 65535 for the two sector figures and 4294967295 for the
  // two cluster counts, and free clusters may equal the total.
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
    // Starts with a text, so that the check below proves that success clears an old error rather
    // than leaving it.
    std::string Error = "untouched";
    ASSERT_TRUE(host::ParseDriveTable(Expand(Each.Value), Drives, Error)) << Error;
    EXPECT_EQ(Error, "");
    // Ends the test when the counts differ, as the loop indexes both lists with one number.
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

// The last field is a part of the message, not the whole, so that the rest of the wording can
// change without touching the cases.
TEST_F(DriveTableTest, RejectsEachFaultNamingTheEntry) {
  struct Case {
    std::string Value;
    std::string Entry;  // the entry that the error line must name
    std::string Reason;
  };
  // The numbers stand one step past what is accepted: 65536 in either sector figure, 4294967296
  // clusters, or 101 free of 100. The twenty nines do not even fit in 64 bits, so a parser that
  // wraps round would be caught. "+1", "1x" and " 1" show that a figure may hold digits and
  // nothing else.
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
    // Holds even when an earlier entry was good: in "C=@/c; b=@/c" the first drive must not be
    // handed out once the second has failed.
    EXPECT_TRUE(Drives.empty());
    // The quotes belong to the search, so an error that shows a part of the entry, or more than
    // the entry, does not match.
    const std::string QuotedEntry = std::string("\"").append(Expand(Each.Entry)).append("\"");
    EXPECT_NE(Error.find(QuotedEntry), std::string::npos) << Error;
    EXPECT_NE(Error.find(Each.Reason), std::string::npos) << Error;
    EXPECT_EQ(Error.find_first_of("\n\x1B"), std::string::npos) << "one line only: " << Error;
  }
}

// With the mount flag a folder that is no mount point is not a fault of the form. Parsing
// succeeds, and the drive comes back as not answering, with the reason in NotReady.
TEST_F(DriveTableTest, APinnedFolderIsReadyOnlyWhenItIsTheMountPointItMustBe) {
  struct Case {
    std::string Value;
    bool Ready;
    bool MountPoint;
    std::string NotReady;
  };
  // The temporary folder c is an ordinary folder, so it fails with the flag and passes without it.
  // "/" is a mount point on any host, which gives the good case without having to mount something.
  const std::vector<Case> Cases = {
      {"C=@/c", true, false, ""},
      {"C=@/c,mount", false, false, "is not mounted"},
      {"C=@/c, MOUNT ,geometry=512:1:100:50", false, false, "is not mounted"},
      {"C=/", true, true, ""},
      {"C=/,mount", true, true, ""},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Value);
    std::vector<host::DriveMapping> Drives;
    std::string Error;
    ASSERT_TRUE(host::ParseDriveTable(Expand(Each.Value), Drives, Error)) << Error;
    ASSERT_EQ(Drives.size(), 1U);
    const host::DriveMapping& Drive = Drives.front();
    EXPECT_EQ(Drive.Answering, Each.Ready);
    EXPECT_EQ(Drive.MountPoint, Each.MountPoint);
    EXPECT_EQ(Drive.NotReady, Each.NotReady);
    if (!Each.Ready) {
      // The deadline is passed in but must not show: for this drive the notice gives the missing
      // mount as the cause, not a wait of five seconds.
      EXPECT_EQ(host::DriveNotAnsweringNotice(Drive, std::chrono::milliseconds(5000)),
                "kalmex: C: (" + Drive.HostPath + ") is not mounted; left out of the report");
    }
  }
}

// auto adds no drive of its own; it comes back through the flag, and the list holds just the
// pinned letters.
TEST_F(DriveTableTest, AutoMayStandOnceAnywhereBesideThePinnedLetters) {
  const std::vector<std::pair<std::string, std::vector<char>>> Accepted = {
      {"auto", {}},
      {"C=@/c;auto", {'C'}},
      {" AUTO ; c=@/c ;E=@/e e", {'C', 'E'}},
      {"C=@/c;Auto;", {'C'}},
  };
  for (const auto& [Value, Letters] : Accepted) {
    SCOPED_TRACE(Value);
    std::vector<host::DriveMapping> Drives;
    std::string Error;
    bool Auto = false;
    ASSERT_TRUE(host::ParseDriveTable(Expand(Value), Drives, Error, &Auto)) << Error;
    EXPECT_TRUE(Auto);
    std::vector<char> Got;
    Got.reserve(Drives.size());
    for (const host::DriveMapping& Drive : Drives) {
      Got.push_back(Drive.Letter);
    }
    EXPECT_EQ(Got, Letters);
  }
  // Each text is the start of the expected error and may stop early, as for "autos", where the
  // tail of the message is left open.
  const std::vector<std::pair<std::string, std::string>> Refused = {
      {"auto;C=@/c;auto", "entry \"auto\": auto is given twice"},
      {"auto,cdrom", "entry \"auto,cdrom\": expected a drive letter, '=' and a folder, or auto"},
      {"autos", "entry \"autos\": expected a drive letter"},
  };
  for (const auto& [Value, Line] : Refused) {
    SCOPED_TRACE(Value);
    std::vector<host::DriveMapping> Drives;
    std::string Error;
    bool Auto = false;
    EXPECT_FALSE(host::ParseDriveTable(Expand(Value), Drives, Error, &Auto));
    EXPECT_EQ(Error.substr(0, Line.size()), Line);
  }
  // Starts as true, so that the check proves that a table without auto clears the flag instead of
  // leaving it alone.
  bool Auto = true;
  std::vector<host::DriveMapping> Drives;
  std::string Error;
  ASSERT_TRUE(host::ParseDriveTable(Expand("C=@/c"), Drives, Error, &Auto));
  EXPECT_FALSE(Auto);
}

}  // namespace
