// The kalmex binary run for real, without any terminal: its exit statuses, the files it
// leaves, its one line of error report, and nothing ever on standard output.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <string>
#include <vector>

#include "process.h"
#include "run_fixture.h"
#include "support/dos_session.h"
#include "support/temp_dir.h"
#include "survey/report.h"

namespace run_test {
namespace {

class BinaryTest : public ::testing::Test {
 protected:
  BinaryTest() { CopySampleBoard(Folder); }

  std::string DriveC() const { return "C=" + Folder.Path() + ",geometry=512:64:65535:1000"; }

  ProcessResult Run(const std::vector<std::string>& Environment) const {
    // TERM is set on purpose: without a terminal there is still no display.
    std::vector<std::string> Full = {"TERM=xterm", "PATH=/usr/bin:/bin"};
    Full.insert(Full.end(), Environment.begin(), Environment.end());
    return RunWithoutTerminal(KALMEX_BINARY, Full, Folder.Path());
  }

  test_support::TempDir Folder;
};

const std::string Control = std::string(AreaDir) + "/MESSAGE.CTL";
const std::string Text = std::string(AreaDir) + "/GTMSGS/00005.MES";

TEST_F(BinaryTest, PostsWithoutATerminalAndWritesNothingToStandardOutput) {
  const std::string ControlBefore = Folder.ReadFile(Control);
  const std::string TextBefore = Folder.ReadFile(Text);
  // D: is a host folder as it is, F: a disk of 60 GiB, 3 GiB of it free.
  const std::string DriveD = Folder.MakeFolder("d");
  const std::string Drives =
      DriveC() + ";D=" + DriveD + ";F=" + Folder.MakeFolder("f") + ",geometry=512:64:1966080:98304";
  const ProcessResult Result = Run({"KALMEX_DRIVES=" + Drives, "GTPATH=C:\\GT"});
  EXPECT_EQ(Result.ExitStatus, 0) << Result.Errors;
  EXPECT_EQ(Result.Output, "");
  EXPECT_EQ(Result.Errors, "");

  const std::string ControlAfter = Folder.ReadFile(Control);
  ASSERT_EQ(ControlAfter.size(), ControlBefore.size() + 128);
  EXPECT_EQ(ControlAfter.substr(0, ControlBefore.size()), ControlBefore);
  EXPECT_EQ(ControlAfter.substr(ControlBefore.size() + 1, 2), std::string("\x2A\x00", 2));
  EXPECT_EQ(ControlAfter.substr(ControlBefore.size() + 34, 10), "Joe Bloggs");
  const std::string TextAfter = Folder.ReadFile(Text);
  const std::string Start = TextBefore.substr(0, TextBefore.size() - 1) + "\x18SOM1\r\n\r\n";
  EXPECT_EQ(TextAfter.substr(0, Start.size()), Start);
  EXPECT_NE(TextAfter.find("\xB3 C: HDDSK \xB3 2,147,450,880"), std::string::npos);
  EXPECT_NE(TextAfter.find("\xB3 F: HDDSK \xB3 62,914,560 KB        59,768,832 KB        "
                           "3,145,728 KB \xB3"),
            std::string::npos);
  // The folder's total is its file system's, in the report's own form.
  struct statvfs FileSystem {};
  ASSERT_EQ(statvfs(DriveD.c_str(), &FileSystem), 0);
  UsageFigureText Total, Used, Spare;
  FormatUsageFigures(uint64_t{FileSystem.f_blocks} * FileSystem.f_frsize, 0, 0, Total, Used, Spare);
  EXPECT_NE(TextAfter.find("\xB3 D: HDDSK \xB3 " + test_support::StringOf(Total)),
            std::string::npos)
      << TextAfter;
  EXPECT_FALSE(Folder.Exists("kalmex.rpt"));
}

TEST_F(BinaryTest, WithoutGtpathEndsWithStatusOne) {
  const auto Before = Folder.List(AreaDir);
  const std::string ControlBefore = Folder.ReadFile(Control);
  const ProcessResult Result = Run({"KALMEX_DRIVES=" + DriveC()});
  EXPECT_EQ(Result.ExitStatus, 1);
  EXPECT_EQ(Result.Output, "");
  EXPECT_EQ(Result.Errors, "");
  EXPECT_EQ(Folder.ReadFile(Control), ControlBefore);
  EXPECT_EQ(Folder.List(AreaDir), Before);
  EXPECT_FALSE(Folder.Exists("kalmex.rpt"));
}

TEST_F(BinaryTest, AFileErrorEndsWithStatusTwoAndOneLineNamingIt) {
  Folder.MakeFolder("EMPTY");
  const ProcessResult Result = Run({"KALMEX_DRIVES=" + DriveC(), "GTPATH=C:\\EMPTY"});
  EXPECT_EQ(Result.ExitStatus, 2);
  EXPECT_EQ(Result.Output, "");
  EXPECT_EQ(Result.Errors, "kalmex: File not found: C:\\EMPTY\\gt.cnf\n");
}

TEST_F(BinaryTest, ABadDriveTableEndsWithStatusThreeBeforeAnythingIsTouched) {
  const std::string Board = Folder.Path();
  const std::string Cases[] = {
      "A=" + Board,
      "C=" + Board + "/no such folder",
      "C=" + Board + ",floppy",
      "C=" + Board + ";c=" + Board,
      "C=" + Board + ",geometry=512:64:10:11",
  };
  for (const std::string& Drives : Cases) {
    SCOPED_TRACE(Drives);
    const ProcessResult Result = Run({"KALMEX_DRIVES=" + Drives, "GTPATH=C:\\GT"});
    EXPECT_EQ(Result.ExitStatus, 3);
    EXPECT_EQ(Result.Output, "");
    ASSERT_FALSE(Result.Errors.empty());
    EXPECT_EQ(Result.Errors.rfind("kalmex: ", 0), 0U) << Result.Errors;
    EXPECT_EQ(Result.Errors.find('\n'), Result.Errors.size() - 1) << "one line: " << Result.Errors;
    EXPECT_FALSE(Folder.Exists("kalmex.rpt"));
    EXPECT_EQ(Folder.ReadFile(Control).size(), 3U * 128);
  }
}

}  // namespace
}  // namespace run_test
