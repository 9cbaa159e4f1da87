// The host file that an error line names for a DOS path, or why there is none.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/dosapi/services.h"
#include "support/dos_session.h"
#include "support/temp_dir.h"

namespace {

using test_support::MakeDrive;

// Compares the host file named for a DOS path with the expected full path, and the message given
// instead when a drive letter leads nowhere. The tests build a folder tree, start a session over
// it and pass paths to host::DescribeHostFile.
TEST(HostFileNames, AMappedPathGivesItsHostFileWithSlashes) {
  const test_support::TempDir Folder;
  Folder.WriteFile("c/GT/GT.CNF", "");
  const std::string C = Folder.PathOf("c");
  host::DosOptions Options;
  Options.Drives = {MakeDrive('C', C)};
  // Lies beside the folder of drive C, so relative names resolve outside that drive: "..\GT"
  // becomes GT next to c, not c/GT.
  Options.CurrentDir = Folder.MakeFolder("work");
  const test_support::DosSession Session(Options);
  // Files need not exist to be named: parts found on disk take their real spelling, and missing
  // ones stay as given.
  const struct {
    std::string DosPath;
    std::string HostFile;
  } Cases[] = {
      {"C:\\gt\\gt.cnf", C + "/GT/GT.CNF"},
      {"c:/GT\\\\gt.cnf", C + "/GT/GT.CNF"},
      {"C:\\GT\\..\\..\\NEW.TXT", C + "/NEW.TXT"},
      {"C:\\GT\\MISSING\\00001.MES", C + "/GT/MISSING/00001.MES"},
      {C + "\\GT\\gt.cnf", C + "/GT/GT.CNF"},
      {"kalmex.rpt", Folder.Path() + "/work/kalmex.rpt"},
      {"..\\GT", Folder.Path() + "/GT"},
      {"", ""},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(host::DescribeHostFile(Case.DosPath), Case.HostFile) << Case.DosPath;
  }
}

TEST(HostFileNames, ALetterWithoutADriveOrMediumSaysSo) {
  const test_support::TempDir Folder;
  host::DosOptions Options;
  host::DriveMapping NoDisc = MakeDrive('E', Folder.Path(), host::DriveKind::CdRom);
  // The mapping has a real folder, yet this flag alone makes the answer "has no medium".
  NoDisc.HasMedium = false;
  Options.Drives = {MakeDrive('C', Folder.Path()), MakeDrive('D', "", host::DriveKind::NoMedium),
                    NoDisc};
  // Where the drive list came from changes the wording for an unmapped letter, but not for a drive
  // without a medium.
  for (const bool FromVariable : {false, true}) {
    Options.DrivesFromVariable = FromVariable;
    const test_support::DosSession Session(Options);
    EXPECT_EQ(host::DescribeHostFile("d:\\GT\\gt.cnf"), "drive D: has no medium");
    EXPECT_EQ(host::DescribeHostFile("E:\\x"), "drive E: has no medium");
    EXPECT_EQ(host::DescribeHostFile("f:\\GT\\gt.cnf"),
              FromVariable ? "drive F: is not in KALMEX_DRIVES" : "no drive F: on this host");
  }
}

}  // namespace
