// Runs on hostile inputs: NUL and control bytes in the SM line, in GTPATH and in the node
// list's names, a GTPATH too long to be a path, a report file that is a link, and a working
// folder removed under the run. Nothing of the base or outside it may change by them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "run/run.h"
#include "run_fixture.h"

namespace run_test {
namespace {

namespace fs = std::filesystem;

// One parameterised test takes each bad SM line or GTPATH from a table, applies it, and compares
// the stop report and the board's files with what the case expects. The tests after it cover input
// that must not stop the run, and a working folder that vanishes at two different moments. They
// share the pattern of reading files before the run and again after it. Control and Text are the
// control file and the text file that a posting changes, relative to the board folder.
const std::string Control = std::string(AreaDir) + "/MESSAGE.CTL";
const std::string Text = std::string(AreaDir) + "/GTMSGS/00005.MES";

struct HostileCase {
  const char* Name;
  std::function<void(BoardTest&)> Prepare;
  // Held as std::string because some reports contain a NUL, where a C string would end.
  std::string Report;  // the stop's error report
  bool ReportWritten;  // the report file was made before the stop
};

void WriteGtCnf(BoardTest& Test, const std::string& SmLine) {
  Test.Folder.WriteFile("GT/gt.cnf", "SM " + SmLine + "\r\n");
}

void SetGtpath(BoardTest& Test, const std::string& Value) {
  Test.Options.Environment["GTPATH"] = Value;
}

// Names the case in test listings.
void PrintTo(const HostileCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class HostileInputTest : public BoardTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileInputTest, StopsWithPathNotFoundAndChangesNothing) {
  const HostileCase& Case = GetParam();
  // Prepare runs before the snapshot, since it may write gt.cnf, which would otherwise count as a
  // change made by the run.
  Case.Prepare(*this);
  auto Before = Files();
  const RunResult Result = Run();
  ASSERT_TRUE(Result.StopReport);
  // The report as the program formed it, then the host file the line may add.
  EXPECT_EQ(Result.StopReport->substr(0, Case.Report.size()), Case.Report);
  EXPECT_TRUE(Result.StopReport->size() == Case.Report.size() ||
              Result.StopReport->substr(Case.Report.size(), 2) == " (")
      << *Result.StopReport;
  auto After = Files();
  // erase returns how many entries it removed, so this line both checks whether the report file
  // was left behind and takes it out of the comparison below.
  EXPECT_EQ(After.erase("kalmex.rpt"), Case.ReportWritten ? 1U : 0U);
  EXPECT_EQ(After, Before);
}

// 605 characters: 5 of "C:\GT" and 600 x. The expected report holds the first 512 of them, which
// is "C:\GT" and 507 x.
const std::string LongGtpath = "C:\\GT" + std::string(600, 'x');

INSTANTIATE_TEST_SUITE_P(
    Inputs, HostileInputTest,
    ::testing::Values(
        // Cut at the NUL, the area would be MESSAGE.CTL itself.
        HostileCase{"NulInTheSmLine",
                    [](BoardTest& Test) {
                      WriteGtCnf(Test, "GT\\MSGS\\SYSOP\\MESSAGE.CTL" + std::string(1, '\0'));
                    },
                    "kalmex: Path not found: GT\\MSGS\\SYSOP\\MESSAGE.CTL" + std::string(1, '\0') +
                        "\\GTMSGS",
                    false},
        HostileCase{
            "TerminalCodesInTheSmLine",
            [](BoardTest& Test) { WriteGtCnf(Test, "GT\\MSGS\\SYSOP\x1B]2;owned\x07\x1B[?1049h"); },
            "kalmex: Path not found: GT\\MSGS\\SYSOP\x1B]2;owned\x07\x1B[?1049h"
            "\\GTMSGS",
            false},
        HostileCase{"NulInGtpath",
                    [](BoardTest& Test) { SetGtpath(Test, "C:\\GT" + std::string(1, '\0') + "X"); },
                    "kalmex: Path not found: C:\\GT" + std::string(1, '\0') + "X\\gt.cnf", false},
        HostileCase{"ControlByteInGtpath", [](BoardTest& Test) { SetGtpath(Test, "C:\\GT\t"); },
                    "kalmex: Path not found: C:\\GT\t\\gt.cnf", false},
        HostileCase{"GtpathTooLongForAPath", [](BoardTest& Test) { SetGtpath(Test, LongGtpath); },
                    "kalmex: Path not found: " + LongGtpath.substr(0, 512), false}),
    [](const ::testing::TestParamInfo<HostileCase>& Info) { return std::string(Info.param.Name); });

class HostileBoardTest : public BoardTest {};

TEST_F(HostileBoardTest, ControlBytesInTheNodeListsNamesArePostedAsTheyAre) {
  std::string NodeList = Folder.ReadFile("GT/NODELIST.BBS");
  // The explicit length carries the string past its NUL: 3 for Joe, 1 for ESC, 3 for [2J, 1 for
  // NUL and 3 for Blo make 11.
  const std::string Name = std::string("Joe\x1B[2J\0Blo", 11);
  const std::size_t At = NodeList.find("Joe Bloggs");
  ASSERT_NE(At, std::string::npos);
  // As many bytes are replaced as are put in, so the rest of the node list keeps its offsets.
  NodeList.replace(At, Name.size(), Name);
  Folder.WriteFile("GT/NODELIST.BBS", NodeList);
  const std::string ControlBefore = Folder.ReadFile(Control);
  const RunResult Result = Run();
  ASSERT_FALSE(Result.StopReport) << *Result.StopReport;
  EXPECT_EQ(Result.Status, ExitStatus::Posted);
  // What lies beyond the old length is the appended part; its size of 128 shows that exactly one
  // record was added.
  const std::string Record = Folder.ReadFile(Control).substr(ControlBefore.size());
  ASSERT_EQ(Record.size(), 128U);
  // Offset 34 follows one leading byte, the two-byte number and the 31-byte sender.
  EXPECT_EQ(Record.substr(34, Name.size()), Name);  // the recipient field
  EXPECT_NE(Folder.ReadFile(Text).find("For " + Name), std::string::npos);
}

TEST_F(HostileBoardTest, AReportFileThatIsALinkIsReplacedAndItsTargetKept) {
  Folder.WriteFile("OUTSIDE/secret", "the sysop's own file");
  fs::create_symlink(Folder.PathOf("OUTSIDE/secret"), Folder.PathOf("kalmex.rpt"));
  std::string Report;
  const RunResult Result = Run([&](host::SimulatedPc&, std::uint32_t, int Index) {
    // The report must be read at the first pause, because by the end of the run the file is gone;
    // the copy is then looked for in the posted text.
    if (Index == 0) {
      EXPECT_FALSE(fs::is_symlink(Folder.PathOf("kalmex.rpt")));
      Report = Folder.ReadFile("kalmex.rpt");
    }
  });
  ASSERT_FALSE(Result.StopReport) << *Result.StopReport;
  EXPECT_EQ(Folder.ReadFile("OUTSIDE/secret"), "the sysop's own file");
  EXPECT_NE(Report.find("HardDisk(s) Usuage Report"), std::string::npos);
  EXPECT_NE(Folder.ReadFile(Text).find(Report), std::string::npos);
  EXPECT_FALSE(Folder.Exists("kalmex.rpt"));
}

TEST_F(HostileBoardTest, AWorkingFolderRemovedUnderTheRunIsNotFoundAndNothingIsWrittenElsewhere) {
  // The area by its DOS path, since relative paths now start in WORK.
  WriteGtCnf(*this, "C:\\GT\\MSGS\\SYSOP");
  Options.CurrentDir = Folder.PathOf("WORK");
  for (const bool AfterPosting : {false, true}) {
    SCOPED_TRACE(AfterPosting ? "removed at the message pause" : "removed before the report");
    Folder.MakeFolder("WORK");
    const auto RemoveWork = [&] { fs::remove_all(Folder.PathOf("WORK")); };
    const std::string ControlBefore = Folder.ReadFile(Control);
    auto Before = Files();
    const RunResult Result = Run(
        [&](host::SimulatedPc&, std::uint32_t, int Index) {
          if (AfterPosting && Index == 0) {
            RemoveWork();
          }
        },
        [&] {
          if (!AfterPosting) {
            RemoveWork();
          }
        });
    // Once posted, a report that cannot be deleted is only a warning.
    const std::string Line =
        "kalmex: Path not found: kalmex.rpt (" + Folder.PathOf("WORK") + "/kalmex.rpt)";
    if (AfterPosting) {
      ASSERT_FALSE(Result.StopReport) << *Result.StopReport;
      EXPECT_EQ(Result.Status, ExitStatus::Posted);
      EXPECT_EQ(Result.ErrorLines, std::vector<std::string>{"kalmex: warning: " + Line.substr(8)});
    } else {
      ASSERT_TRUE(Result.StopReport);
      EXPECT_EQ(*Result.StopReport, Line);
    }
    auto After = Files();
    if (AfterPosting) {
      EXPECT_NE(After[Control], ControlBefore) << "the message was posted";
      After.erase(Control);
      After.erase(Text);
      Before.erase(Control);
      Before.erase(Text);
    }
    EXPECT_EQ(After, Before);
    EXPECT_FALSE(fs::exists(fs::current_path() / "kalmex.rpt"));
  }
}

}  // namespace
}  // namespace run_test
