// The lines below the table and the warnings: their parts, the folder column and how it is
// cut to keep a line within 78 columns, the drives left out, and the mark.
#include "history/drive_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/host/dosapi/services.h"
#include "platform/host/testing/simulated_pc.h"
#include "support/drive_table.h"
#include "support/temp_dir.h"
#include "survey/report.h"

namespace {

using test_support::TableOf;

// Disk sizes here are in decimal gigabytes, which makes the percentages easy to read off; the
// growth figures use 1,048,576 bytes to the MB, as the lines themselves do.
constexpr uint64_t GB = 1000000000;

// Free must not exceed Total, as the unsigned subtraction for UsedBytes would wrap.
SurveyedDrive Drive(char Letter, uint64_t Total, uint64_t Free) {
  SurveyedDrive Result;
  Result.Letter = Letter;
  Result.TotalBytes = Total;
  Result.FreeBytes = Free;
  Result.UsedBytes = Total - Free;
  return Result;
}

DriveForecast Filling(uint64_t Growth, uint32_t Days) {
  return DriveForecast{ForecastKind::Filling, Growth, Days};
}

// A test calls Start first, which builds the machine and sets Date to the day of its clock, and
// then Lines or ReportDriveWarnings with a table of its choice.
class DriveLines : public ::testing::Test {
 protected:
  /// Drives at host folders of the given names below the test's folder ("" for none);
  /// Silent ones did not answer when the map was taken.
  void Start(const std::vector<std::pair<char, std::string>>& Folders,
             const std::string& Silent = "") {
    host::SimulatedPcOptions Options;
    Options.CurrentDir = Folder.Path();
    Options.Start = host::LocalDateTime{2027, 1, 2, 6, 3, 0, 0, 0};
    for (const auto& [Letter, Name] : Folders) {
      host::DriveMapping Mapping;
      Mapping.Letter = Letter;
      Mapping.HostPath = Name;
      // An empty Silent finds no letter, so by default every drive answers.
      Mapping.Answering = Silent.find(Letter) == std::string::npos;
      Options.Drives.push_back(Mapping);
    }
    // This is the source of the "within 5 s" in the line for a drive that did not answer.
    Options.DriveDeadline = std::chrono::milliseconds(5000);
    Pc.emplace(Options);
    Date.Day = 2;
    Date.Month = 1;
    Date.Year = 2027;
  }

  /// The lines that WriteDriveLines puts below a table, after the blank line.
  std::vector<std::string> Lines(const DriveTable& Table, const DriveForecasts& Forecasts,
                                 uint32_t WarnDays = 14) {
    // The lines go through the real report: it is opened, its table ended, and the lines added by
    // way of AddReportLine. It must be closed before the file is read back.
    OpenReport(BbsSettings{}, RunDate{});
    EndReportTable();
    WriteDriveLines(Table, Forecasts, Date, WarnDays, AddReportLine);
    CloseReport();
    const std::string Text = Folder.ReadFile(ReportFileName);
    // The last run of 69 B0h characters is the rule that ends the table; whatever follows the end
    // of that line was written by WriteDriveLines.
    size_t From = Text.find("\r\n", Text.rfind(std::string(69, '\xB0'))) + 2;
    EXPECT_EQ(Text.substr(From, 2), "\r\n") << "a blank line first";
    std::vector<std::string> Result;
    // The walk counts on CRLF at the end of each line, the last one too.
    for (From += 2; From < Text.size();) {
      const size_t End = Text.find("\r\n", From);
      Result.push_back(Text.substr(From, End - From));
      From = End + 2;
    }
    return Result;
  }

  // Declared before Pc so that it is destroyed after it: the machine goes while its folder still
  // exists.
  test_support::TempDir Folder;
  std::optional<host::SimulatedPc> Pc;
  RunDate Date;
};

TEST_F(DriveLines, SayHowFullEachDriveIsAndWhenItFills) {
  Start({{'C', "/srv/bbs"}, {'D', "/"}, {'E', "/home"}, {'F', "/boot"}, {'H', "/data"}});
  const DriveTable Table = TableOf({Drive('C', 100 * GB, 9 * GB), Drive('D', 100 * GB, 32 * GB),
                                    Drive('E', 100 * GB, 88 * GB), Drive('F', 100 * GB, 66 * GB),
                                    Drive('H', 100 * GB, 3 * GB)});
  DriveForecasts Forecasts;
  // Forecasts are matched to drives by their place in the table, not by letter. Index 3, F:, is
  // left at its default and so shows its percentage alone.
  Forecasts.Drives[0] = Filling(310 * 1048576ULL, 2);
  // The 5 bytes over are dropped: the line says 1,234 MB. Counting 41 days on from 2 January gives
  // 12 February, and since 41 is more than the 14 warning days, the line gets no mark.
  Forecasts.Drives[1] = Filling(1234 * 1048576ULL + 5, 41);
  Forecasts.Drives[2].Kind = ForecastKind::NotFilling;
  Forecasts.Drives[4] = Filling(9 * 1048576ULL, 0);
  EXPECT_EQ(Lines(Table, Forecasts),
            (std::vector<std::string>{
                " C: /srv/bbs  91% used, +310 MB a day: full in about 2 days (04/01/27) <<",
                " D: /         68% used, +1,234 MB a day: full in about 41 days (12/02/27)",
                " E: /home     12% used, not filling", " F: /boot     34% used",
                " H: /data     97% used, +9 MB a day: full within a day <<"}));

  // Less than a megabyte a day shows in KB; a single day says so; 0 turns the marks off.
  const DriveTable Slow = TableOf({Drive('C', 100 * GB, 99 * GB)});
  Forecasts.Drives[0] = Filling(512 * 1024, 1);
  EXPECT_EQ(Lines(Slow, Forecasts, 0),
            (std::vector<std::string>{
                " C: /srv/bbs   1% used, +512 KB a day: full in about 1 day (03/01/27)"}));
}

TEST_F(DriveLines, NameTheDrivesLeftOutAndKeepWithin78Columns) {
  const std::string Long = "/mnt/a/folder/whose/name/goes/on/and/on/for/ever";
  Start({{'C', "/srv/bbs"}, {'D', Long}, {'G', "/mnt/nas"}, {'K', "/mnt/gone"}}, "G");
  // G: and K: are left out for different reasons: G: was silent from the start and is not in the
  // table at all, while K: is in it with the flag that it stopped later. Their lines still appear
  // in order of letter.
  SurveyedDrive Stopped = Drive('K', 0, 0);
  Stopped.StoppedAnswering = true;
  const DriveTable Table =
      TableOf({Drive('C', 100 * GB, 50 * GB), Drive('D', 100 * GB, 50 * GB), Stopped});
  DriveForecasts Forecasts;
  Forecasts.Drives[1] = Filling(1234567 * 1048576ULL, 3650);
  const std::vector<std::string> Shown = Lines(Table, Forecasts);
  ASSERT_EQ(Shown.size(), 4U);
  EXPECT_EQ(Shown[0], " C: /srv/bbs                  50% used");
  // The long folder keeps its end, cut to the column, and further to keep the line short.
  const std::string Rest = " 50% used, +1,234,567 MB a day: full in about 3,650 days (30/12/36)";
  // The start of the line takes 4 columns and the space after the folder 1, which leaves 73 of the
  // 78. Rest is 67 long and the dots take 3, so just the last 3 characters of the folder, "ver",
  // remain.
  EXPECT_EQ(Shown[1], " D: ..." + Long.substr(Long.size() - (73 - Rest.size() - 3)) + " " + Rest);
  EXPECT_EQ(Shown[1].size(), 78U);
  EXPECT_EQ(Shown[2],
            " G: /mnt/nas                  did not answer within 5 s; left out of the table");
  EXPECT_EQ(Shown[3], " K: /mnt/gone                 stopped answering; left out of the table");
}

TEST_F(DriveLines, WarnOfTheMarkedDrivesAlone) {
  Start({{'C', "/srv/bbs"}, {'D', "/srv/files"}, {'E', "/home"}});
  // C: would fill in 15 days, one more than the limit of 14, and is passed over; D: has 6 days
  // left. E: has no forecast and is named for being 96% full.
  const DriveTable Table = TableOf(
      {Drive('C', 100 * GB, 40 * GB), Drive('D', 100 * GB, 40 * GB), Drive('E', 100 * GB, 4 * GB)});
  DriveForecasts Forecasts;
  Forecasts.Drives[0] = Filling(310 * 1048576ULL, 15);
  Forecasts.Drives[1] = Filling(310 * 1048576ULL, 6);
  ReportDriveWarnings(Table, Forecasts, 14);
  EXPECT_EQ(host::TakeDosNotices(),
            (std::vector<std::string>{
                "kalmex: warning: D: (/srv/files) full in about 6 days at 310 MB a day",
                "kalmex: warning: E: (/home) 96% used"}));
  // With 0 warning days even E:, which is nearly full, is not mentioned. Taking the notices above
  // also cleared them, so anything found now would come from this call.
  ReportDriveWarnings(Table, Forecasts, 0);
  EXPECT_TRUE(host::TakeDosNotices().empty());
}

TEST(ReadWarnDays, TakesADecimalNumberElseTheDefault) {
  // The whole value must be a number: "7 days" is not read as 7, and a sign, an empty value or a
  // number as large as 999999 also gives 14. A plain 0 is accepted and kept, since it turns the
  // warnings off.
  const std::pair<std::optional<std::string>, uint32_t> Cases[] = {
      {std::nullopt, 14}, {"30", 30}, {"0", 0},      {"", 14},
      {"7 days", 14},     {"-3", 14}, {"999999", 14}};
  for (const auto& [Value, Days] : Cases) {
    host::SimulatedPcOptions Options;
    // A variable that is not set differs from one set to nothing, so the first case leaves it out
    // of the environment altogether.
    if (Value) {
      Options.Environment["KALMEX_WARN_DAYS"] = *Value;
    }
    host::SimulatedPc Pc(Options);
    EXPECT_EQ(ReadWarnDays(), Days) << Value.value_or("(not set)");
  }
}

}  // namespace
