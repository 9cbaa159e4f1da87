// The run's other ends: GTPATH missing or empty, the stops on a file error, and a posted run
// whose report file cannot be deleted, which ends as posted with a warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host/dosapi/services.h"
#include "platform/pc.h"
#include "run/run.h"
#include "run_fixture.h"

namespace run_test {
namespace {

class RunStopTest : public BoardTest {};

// Runs the same check twice on one board, with GTPATH set to an empty string and with it erased,
// since both must end as NoHomeDir. The second round can reuse the board because the first has to
// leave the files as they were.
TEST_F(RunStopTest, WithoutGtpathShowsTheErrorScreenAndTouchesNoFile) {
  const std::string FirstLine = "  The GTPATH Evironment variable is not SET ";
  const std::string SecondLine = "  Place 'SET GTPATH=drive:\\path' in your AUTOEXEC.BAT file ";
  for (const bool Empty : {false, true}) {
    SCOPED_TRACE(Empty ? "GTPATH empty" : "GTPATH unset");
    if (Empty) {
      Options.Environment["GTPATH"] = "";
    } else {
      Options.Environment.erase("GTPATH");
    }
    const auto Before = Files();
    std::uint32_t BellsAtPause = 0;
    // The bells are sampled at pause 0 as well as at the end: 3 at both points shows that they
    // ring before the error screen's wait and that nothing rings later.
    const RunResult Result = Run([&](host::SimulatedPc& Pc, std::uint32_t, int Index) {
      if (Index == 0) {
        BellsAtPause = Pc.Bells();
      }
    });
    ASSERT_FALSE(Result.StopReport) << *Result.StopReport;
    EXPECT_EQ(Result.Status, ExitStatus::NoHomeDir);
    EXPECT_EQ(BellsAtPause, 3U);
    EXPECT_EQ(Result.Bells, 3U);
    EXPECT_EQ(Files(), Before);

    // One error pause, one closing pause and 24 dissolve passes make 26. Their units add up to the
    // total below: 4000 + 3000 + 24 * 25 = 7600.
    ASSERT_EQ(Result.Pauses.size(), 26U);
    EXPECT_EQ(Result.Pauses[0].Units, 4000U);
    EXPECT_EQ(Result.Pauses[1].Units, 3000U);
    EXPECT_EQ(Result.UnitsWaited, 7600U);
    const ScreenShot& Error = Result.Pauses[0].Screen;
    // Both lines are centred on column 40: 40 - 44 / 2 = 18 and 40 - 59 / 2 = 11. The blanks at
    // their ends count, as they carry the colour too.
    EXPECT_EQ(Error.TextAt(12, 18, 44), FirstLine);
    EXPECT_EQ(Error.TextAt(13, 11, 59), SecondLine);
    // Each cell of rows 1 to 24 is either inside one of the two messages, where the attribute must
    // be 4Fh (bright white on red), or a blank. Row 25 is not checked here.
    for (int Row = 1; Row <= 24; ++Row) {
      for (int Column = 1; Column <= 80; ++Column) {
        const bool OnFirst = Row == 12 && Column >= 18 && Column < 18 + 44;
        const bool OnSecond = Row == 13 && Column >= 11 && Column < 11 + 59;
        if (OnFirst || OnSecond) {
          EXPECT_EQ(Error.AttrAt(Row, Column), 0x4F) << Row << "," << Column;
        } else {
          EXPECT_EQ(Error.TextAt(Row, Column, 1), " ") << Row << "," << Column;
        }
      }
    }
    EXPECT_EQ(Result.ClockVectorAfter, Result.ClockVectorBefore);
  }
}

// Compares a posted run with one without GTPATH, pause by pause.
TEST_F(RunStopTest, TheClosingScreenIsTheSameOnBothPaths) {
  const RunResult Posted = Run();
  Options.Environment.erase("GTPATH");
  const RunResult Unset = Run();
  ASSERT_EQ(Posted.Status, ExitStatus::Posted);
  ASSERT_EQ(Unset.Status, ExitStatus::NoHomeDir);
  // Equal counts are asserted first because the loop indexes both lists by the length of one.
  ASSERT_EQ(Posted.Pauses.size(), Unset.Pauses.size());
  // Starts at 1: pause 0 shows the message line on one path and the error screen on the other, so
  // only the screens after it can match.
  for (std::size_t Index = 1; Index < Posted.Pauses.size(); ++Index) {
    EXPECT_TRUE(Posted.Pauses[Index].Screen == Unset.Pauses[Index].Screen) << "pause " << Index;
  }
  EXPECT_TRUE(Posted.Final == Unset.Final);
}

// Swaps the report for a folder while the run waits at the message pause, after the report is
// written and before it is deleted.
TEST_F(RunStopTest, APostedRunWhoseReportCannotBeDeletedEndsAsPostedWithOneWarning) {
  const std::string ControlBefore = Folder.ReadFile(std::string(AreaDir) + "/MESSAGE.CTL");
  std::uint32_t VectorAtPause = 0;
  const RunResult Result = Run([&](host::SimulatedPc&, std::uint32_t, int Index) {
    if (Index == 0) {
      // Read during the pause, since the vector is changed only while the clock runs. 1Ch is the
      // BIOS user timer tick interrupt.
      VectorAtPause = PeekDword(VectorAddress(0x1C));
      // A folder where the report was: it cannot be deleted.
      std::filesystem::remove(Folder.PathOf("kalmex.rpt"));
      Folder.MakeFolder("kalmex.rpt");
    }
  });
  ASSERT_FALSE(Result.StopReport) << *Result.StopReport;
  EXPECT_EQ(Result.Status, ExitStatus::Posted);
  EXPECT_EQ(Result.ErrorLines, std::vector<std::string>{"kalmex: warning: Access denied: "
                                                        "kalmex.rpt (" +
                                                        Folder.PathOf("kalmex.rpt") + ")"});
  // The message stays posted: the control file has grown by one 128-byte record.
  EXPECT_EQ(Folder.ReadFile(std::string(AreaDir) + "/MESSAGE.CTL").size(),
            ControlBefore.size() + 128);
  // The clock was on at the message pause and is off again; the closing screen came.
  EXPECT_NE(VectorAtPause, Result.ClockVectorBefore);
  EXPECT_EQ(Result.ClockVectorAfter, Result.ClockVectorBefore);
  ASSERT_GE(Result.Pauses.size(), 2U);
  EXPECT_EQ(Result.Pauses[1].Units, 3000U) << "the closing screen's pause";
}

// A run that a file error stops: how it is set up, and what it must report.
struct StopCase {
  const char* Name = "";
  const char* HomeDir = "";
  // Left empty, it tests false and the board is used as the fixture made it.
  std::function<void(BoardTest&)> Prepare = {};
  const char* DiskFullIn = nullptr;  // the end of a file name whose writes come out short
  const char* Report = "";           // "@" stands for the board's folder, also the current one
  bool ReportFileStays = false;      // the stop came after the report was written
};

// Names the case in test listings.
void PrintTo(const StopCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

// Each case gets a fresh fixture from gtest, so what one does to Options and the board does not
// reach the next.
class RunFileErrorTest : public BoardTest, public ::testing::WithParamInterface<StopCase> {};

// Takes a snapshot of the message files, runs into the case's error, then checks the exact report
// and that the area is as before.
TEST_P(RunFileErrorTest, StopsWithTheReportAndTheClockVectorRestored) {
  const StopCase& Case = GetParam();
  const std::string Control = std::string(AreaDir) + "/MESSAGE.CTL";
  const std::string Text = std::string(AreaDir) + "/GTMSGS/00005.MES";
  Options.Environment["GTPATH"] = Case.HomeDir;
  if (Case.Prepare) {
    Case.Prepare(*this);
  }
  // Read after Prepare, so that the case's own changes to the board are not taken for the run's.
  const std::string ControlBefore = Folder.ReadFile(Control);
  const std::string TextBefore = Folder.ReadFile(Text);
  // No pause callback is given; the second one sets up the full disk, and only for a case that
  // names a file ending.
  const RunResult Result = Run({}, [&] {
    if (Case.DiskFullIn != nullptr) {
      host::InjectDiskFull(Case.DiskFullIn, 100);
    }
  });

  ASSERT_TRUE(Result.StopReport);
  std::string Report = Case.Report;
  // Each Report must contain an "@": without one, find gives npos and replace throws. Only the
  // first is replaced, so "(@/EMPTY/gt.cnf)" becomes the board's host path followed by
  // "/EMPTY/gt.cnf".
  Report.replace(Report.find('@'), 1, Folder.Path());
  EXPECT_EQ(*Result.StopReport, Report);
  EXPECT_EQ(Result.ClockVectorAfter, Result.ClockVectorBefore);
  EXPECT_EQ(Folder.Exists("kalmex.rpt"), Case.ReportFileStays);
  // Also holds for the full disk, where the text file was already being written: neither a control
  // record nor a partial text may remain.
  EXPECT_EQ(Folder.ReadFile(Control), ControlBefore);
  EXPECT_EQ(Folder.ReadFile(Text), TextBefore);
  // The screen keeps what it showed: no closing screen.
  if (Case.ReportFileStays) {
    // A stop after the report leaves the progress screen up, known by its title at row 12, column
    // 33. The earlier stops leave rows 1 to 24 blank.
    EXPECT_EQ(Result.Final.TextAt(12, 33, 14), " KALMEX v1.05\xE1");
  } else {
    for (int Row = 1; Row <= 24; ++Row) {
      EXPECT_EQ(Result.Final.Rows[Row - 1], std::string(80, ' ')) << Row;
    }
  }
}

// The first two cases stop before the report file is made, the last while the message is written.
// Designated initializers must keep the order of the fields in StopCase.
const StopCase StopCases[] = {
    {.Name = "HomeFolderWithoutGtCnf",
     .HomeDir = "C:\\EMPTY",
     .Prepare = [](BoardTest& Test) { Test.Folder.MakeFolder("EMPTY"); },
     .Report = "kalmex: File not found: C:\\EMPTY\\gt.cnf (@/EMPTY/gt.cnf)"},
    {.Name = "MessageAreaMissing",
     .HomeDir = "C:\\GT",
     .Prepare =
         [](BoardTest& Test) { Test.Folder.WriteFile("GT/gt.cnf", "SM GT\\MSGS\\GONE\r\n"); },
     .Report = "kalmex: Path not found: GT\\MSGS\\GONE\\GTMSGS (@/GT/MSGS/GONE/GTMSGS)"},
    {.Name = "DiskFullInTheMessageText",
     .HomeDir = "C:\\GT",
     .DiskFullIn = ".MES",
     .Report =
         "kalmex: Disk full: GT\\MSGS\\SYSOP\\GTMSGS\\00005.MES (@/GT/MSGS/SYSOP/GTMSGS/00005.MES)",
     .ReportFileStays = true},
};

INSTANTIATE_TEST_SUITE_P(Stops, RunFileErrorTest, ::testing::ValuesIn(StopCases),
                         [](const ::testing::TestParamInfo<StopCase>& Info) {
                           // Becomes part of the gtest name, so each Name must be unique and hold
                           // only letters, digits or underscores.
                           return std::string(Info.param.Name);
                         });

}  // namespace
}  // namespace run_test
