// The run over several virtual nights on the simulated PC: the history it keeps, the lines
// below the table with the forecast of each drive, and the warnings for standard error, with
// a drive whose geometry changes from night to night.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "history/history.h"
#include "run/run.h"
#include "run_fixture.h"

namespace run_test {
namespace {

constexpr std::uint32_t Clusters = 100000000;   // D: of 51.2 GB in sectors of 512 bytes
constexpr std::uint32_t FirstFree = 60000000;   // 30.72 GB spare on the first night
constexpr std::uint32_t NightlyLoss = 1953125;  // 1,000,000,000 bytes a night
constexpr const char* History = "GT/KALMEX.HIS";

class RunForecastTest : public BoardTest {
 protected:
  RunForecastTest() {
    Options.Environment.erase("KALMEX_HISTORY");
    Options.Environment.erase("KALMEX_WARN_DAYS");
    Options.Drives[0].Geometry->FreeClusters = 40000;  // C: 39 % used, and steady
    host::DriveMapping DriveD;
    DriveD.Letter = 'D';
    DriveD.HostPath = Folder.MakeFolder("d");
    DriveD.Geometry = host::DiskGeometry{512, 1, Clusters, FirstFree};
    Options.Drives.push_back(DriveD);
  }

  /// Night 1 is 29 December 2026; each runs at 03:00 with D:'s spare as given.
  RunResult Night(int Number, std::uint32_t FreeClusters) {
    Options.Start = host::LocalDateTime{2026, 12, 28, 3, 3, 0, 0, 0};
    // Days past the end of December go on into January.
    const int Day = 28 + Number;
    Options.Start.Year = Day > 31 ? 2027 : 2026;
    Options.Start.Month = Day > 31 ? 1 : 12;
    Options.Start.Day = Day > 31 ? Day - 31 : Day;
    Options.Start.Hour = 3;
    Options.Drives[1].Geometry->FreeClusters = FreeClusters;
    RunResult Result = Run();
    EXPECT_EQ(Result.Status, ExitStatus::Posted) << (Result.StopReport ? *Result.StopReport : "");
    return Result;
  }

  /// The lines below the table of the newest message, without the line of one blank and the
  /// footer after them.
  std::vector<std::string> DriveLines() const {
    const std::string Text = Folder.ReadFile(std::string(AreaDir) + "/GTMSGS/00005.MES");
    const size_t Shadow = Text.rfind(std::string(69, '\xB0'));
    std::vector<std::string> Lines;
    size_t At = Text.find("\r\n", Shadow) + 2;
    EXPECT_EQ(Text.substr(At, 2), "\r\n") << "a blank line first";
    for (At += 2; Text.compare(At, 3, " \r\n") != 0;) {
      const size_t End = Text.find("\r\n", At);
      Lines.push_back(Text.substr(At, End - At));
      At = End + 2;
    }
    return Lines;
  }

  /// A drive's line: the letter, the folder in its column of 24 (the longest folder, D:'s,
  /// is cut to it, keeping its end), cut further when the line would run past 78, and Rest.
  std::string Line(char Letter, const std::string& Rest) const {
    const std::string Path = Letter == 'C' ? Folder.Path() : Folder.PathOf("d");
    const size_t Width = std::min<size_t>(24, 78 - 5 - Rest.size());
    const std::string Shown = Path.size() <= Width ? Path + std::string(Width - Path.size(), ' ')
                                                   : "..." + Path.substr(Path.size() - (Width - 3));
    return std::string(" ") + Letter + ": " + Shown + " " + Rest;
  }
};

TEST_F(RunForecastTest, EightNightsOfAFillingDriveForecastTheDayItIsFull) {
  for (int Number = 1; Number <= 8; ++Number) {
    SCOPED_TRACE(Number);
    const RunResult Result = Night(Number, FirstFree - (Number - 1) * NightlyLoss);
    EXPECT_TRUE(Result.Notices.empty()) << Result.Notices.front();
    EXPECT_TRUE(Result.ErrorLines.empty()) << Result.ErrorLines.front();
    if (Number <= 2) {
      // Fewer than three samples over two days: the percentage alone.
      EXPECT_EQ(DriveLines(),
                (std::vector<std::string>{Line('C', " 39% used"),
                                          Line('D', Number == 1 ? " 40% used" : " 42% used")}));
    }
  }
  // 23,720,000,000 bytes spare at a gigabyte a night: 23.72 days from 5 January 2027.
  EXPECT_EQ(DriveLines(),
            (std::vector<std::string>{
                Line('C', " 39% used, not filling"),
                Line('D', " 54% used, +953 MB a day: full in about 24 days (29/01/27)")}));
  EXPECT_EQ(Folder.ReadFile(History).size(), 16 * HistoryRecordBytes);
}

TEST_F(RunForecastTest, ACleanUpNeitherStopsNorHalvesTheForecast) {
  std::uint32_t Free = FirstFree;
  for (int Number = 1; Number <= 8; ++Number) {
    Night(Number, Free);
    Free -= NightlyLoss;
    if (Number == 5) {
      Free += Clusters / 5;  // 20 % of the disk freed
    }
  }
  // 33,960,000,000 bytes spare: 33.96 days.
  EXPECT_EQ(DriveLines()[1],
            Line('D', " 34% used, +953 MB a day: full in about 34 days (08/02/27)"));
}

TEST_F(RunForecastTest, WarnsOnceANightOfADriveCloseToFullAndNeverOfTheOthers) {
  Options.Environment["KALMEX_WARN_DAYS"] = "30";
  for (int Number = 1; Number <= 4; ++Number) {
    SCOPED_TRACE(Number);
    const RunResult Result = Night(Number, FirstFree - (Number - 1) * NightlyLoss);
    const std::vector<std::string> Lines = DriveLines();
    if (Number <= 2) {
      EXPECT_TRUE(Result.Notices.empty()) << Result.Notices.front();
      EXPECT_EQ(Lines[1].find("<<"), std::string::npos);
      continue;
    }
    const int Days = Number == 3 ? 29 : 28;  // 28.72 and 27.72
    EXPECT_EQ(Result.Notices,
              (std::vector<std::string>{"kalmex: warning: D: (" + Folder.PathOf("d") +
                                        ") full in about " + std::to_string(Days) +
                                        " days at 953 MB a day"}));
    EXPECT_EQ(Lines[1].substr(Lines[1].size() - 3), " <<");
    EXPECT_EQ(Lines[0].find("<<"), std::string::npos);
  }
  // 0 turns the warnings and the marks off.
  Options.Environment["KALMEX_WARN_DAYS"] = "0";
  const RunResult Quiet = Night(5, FirstFree - 4 * NightlyLoss);
  EXPECT_TRUE(Quiet.Notices.empty());
  EXPECT_EQ(DriveLines()[1].find("<<"), std::string::npos);
}

TEST_F(RunForecastTest, ADriveWhoseVolumeChangesStartsANewSeries) {
  for (int Number = 1; Number <= 3; ++Number) {
    Night(Number, FirstFree - (Number - 1) * NightlyLoss);
  }
  // A new disk under D: from night 4 on: no forecast until it has three samples of its own.
  Options.Drives[1].Geometry->TotalClusters = 2 * Clusters;
  for (int Number = 4; Number <= 6; ++Number) {
    SCOPED_TRACE(Number);
    Night(Number, FirstFree - (Number - 1) * NightlyLoss);
    const std::string Line = DriveLines()[1];
    EXPECT_EQ(Line.find("a day") != std::string::npos, Number == 6) << Line;
  }
  // The same letter on another folder is another volume too.
  Options.Drives[1] =
      host::DriveMapping{'D', Folder.MakeFolder("e"), host::DriveKind::FixedDisk, std::nullopt};
  Night(7, 0);
  EXPECT_EQ(DriveLines()[1].find(", "), std::string::npos) << DriveLines()[1];
}

TEST_F(RunForecastTest, AHistoryThatCannotBeUsedCostsTheForecastAndOneLine) {
  for (int Number = 1; Number <= 3; ++Number) {
    Night(Number, FirstFree - (Number - 1) * NightlyLoss);
  }
  const std::string Kept = Folder.ReadFile(History);

  // The last record torn: skipped with one line, the forecast made from the rest.
  Folder.WriteFile(History, Kept.substr(0, Kept.size() - 5));
  RunResult Result = Night(4, FirstFree - 3 * NightlyLoss);
  ASSERT_EQ(Result.ErrorLines.size(), 1U);
  const std::string Named = "C:\\GT\\KALMEX.HIS (" + Folder.PathOf(History) + ")";
  EXPECT_EQ(Result.ErrorLines[0], "kalmex: Damaged history records skipped: " + Named);
  EXPECT_NE(DriveLines()[1].find("full in about"), std::string::npos);

  // A folder in its place: the report is posted with the percentages, and one line.
  std::filesystem::remove(Folder.PathOf(History));
  Folder.MakeFolder(History);
  Result = Night(5, FirstFree - 4 * NightlyLoss);
  ASSERT_EQ(Result.ErrorLines.size(), 1U);
  EXPECT_EQ(Result.ErrorLines[0], "kalmex: Access denied: " + Named);
  EXPECT_EQ(DriveLines()[1].find(','), std::string::npos);

  // A link in its place, to a file or to another name of one, is never written through.
  std::filesystem::remove(Folder.PathOf(History));
  Folder.WriteFile("OUTSIDE/secret", "the sysop's own file");
  for (const bool Hard : {false, true}) {
    SCOPED_TRACE(Hard ? "hard link" : "symbolic link");
    std::filesystem::remove(Folder.PathOf(History));
    if (Hard) {
      std::filesystem::create_hard_link(Folder.PathOf("OUTSIDE/secret"), Folder.PathOf(History));
    } else {
      std::filesystem::create_symlink(Folder.PathOf("OUTSIDE/secret"), Folder.PathOf(History));
    }
    Result = Night(6, FirstFree - 5 * NightlyLoss);
    EXPECT_EQ(Folder.ReadFile("OUTSIDE/secret"), "the sysop's own file");
    ASSERT_FALSE(Result.ErrorLines.empty());
    EXPECT_EQ(Result.ErrorLines.back(), "kalmex: Access denied: " + Named);
  }

  // KALMEX_HISTORY=off reads none and keeps none.
  std::filesystem::remove(Folder.PathOf(History));
  Options.Environment["KALMEX_HISTORY"] = "off";
  Result = Night(7, FirstFree - 6 * NightlyLoss);
  EXPECT_TRUE(Result.ErrorLines.empty());
  EXPECT_FALSE(Folder.Exists(History));
}

}  // namespace
}  // namespace run_test
