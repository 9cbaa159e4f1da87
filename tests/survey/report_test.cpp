// The usage report file, byte for byte: header lines, the boxed table and its drive rows.
#include "survey/report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "platform/host/dosapi/services.h"
#include "platform/host/pc/machine.h"
#include "platform/host/testing/simulated_pc.h"
#include "support/dos_session.h"
#include "support/drive_table.h"
#include "support/temp_dir.h"

namespace {

// Compares the usage report with bytes built here line by line, and checks the text of its figures
// on their own. The report tests run on a simulated machine whose clock and current folder are set
// beforehand; OpenReport, WriteDriveRows and CloseReport write the file, which is then read back
// from a temporary folder. The helpers join box-drawing bytes, padded fields and CR LF line ends
// into the expected text. Later cases cover an earlier file of the same name, reading back through
// the open handle, deletion, and failures that end in an exception.
std::string Repeat(char Byte, size_t Count) {
  return std::string(Count, Byte);
}
std::string Box(int Code, size_t Count = 1) {
  return Repeat(static_cast<char>(Code), Count);
}

// 4 blanks, 10 and 56 inner columns and three upright lines make 73 columns. The lines beneath
// have one shade byte more, 74, and the shadow line starts a column further right and ends at 74
// as well.
const std::string Top = "    " + Box(218) + Box(196, 10) + Box(194) + Box(196, 56) + Box(191);
const std::string Heads = "    " + Box(179) + "  Drive   " + Box(179) + " Total" + Repeat(' ', 16) +
                          "Used" + Repeat(' ', 16) + "Spare" + Repeat(' ', 9) + Box(179) + Box(176);
const std::string Separator =
    "    " + Box(195) + Box(196, 10) + Box(197) + Box(196, 56) + Box(180) + Box(176);
const std::string Bottom =
    "    " + Box(192) + Box(196, 10) + Box(193) + Box(196, 56) + Box(217) + Box(176);
const std::string ShadowLine = "     " + Box(176, 69);

// Header lines are padded to 78: 4 + 69 + 5 here and 13 + 51 + 14 for the owner, the odd blank
// going to the right. The number in each name is the text's length.
const std::string Title69 = "HardDisk(s) Usuage Report at 14:30pm on Wednesday, 21st December 1994";
const std::string Owner51 = "For Joe Bloggs of The Board (712/123) at East Leigh";

/// Lines each followed by CR LF.
std::string File(const std::vector<std::string>& Lines) {
  std::string Bytes;
  for (const std::string& Line : Lines) {
    Bytes += Line + "\r\n";
  }
  return Bytes;
}

/// A drive row from its label and three number fields as they should read.
std::string RowLine(const std::string& Label, const std::string& Total, const std::string& Used,
                    const std::string& Free) {
  // Three fields of 13 with 1, 8, 7 and 1 blanks around them fill the 56 inner columns, so shorter
  // figures must come already padded.
  return "    " + Box(179) + " " + Label + " " + Box(179) + " " + Total + Repeat(' ', 8) + Used +
         Repeat(' ', 7) + Free + " " + Box(179) + Box(176);
}

/// A drive of the table from its label ("E: CDROM" for a CD-ROM) and figures.
SurveyedDrive Row(const char* Label, uint64_t Total, uint64_t Used, uint64_t Free) {
  SurveyedDrive Result;
  Result.Letter = Label[0];
  Result.CdRom = std::string(Label).find("CDROM") != std::string::npos;
  Result.TotalBytes = Total;
  Result.UsedBytes = Used;
  Result.FreeBytes = Free;
  return Result;
}

using test_support::TableOf;

host::SimulatedPcOptions ReportMachine(const std::string& Folder) {
  host::SimulatedPcOptions Options;
  // The hour and minute set here match the 14:30 in the expected titles. CurrentDir makes the
  // report's plain file name land in the temporary folder.
  Options.Start.Year = 1994;
  Options.Start.Month = 12;
  Options.Start.Day = 21;
  Options.Start.Hour = 14;
  Options.Start.Minute = 30;
  Options.CurrentDir = Folder;
  return Options;
}

class UsageReport : public ::testing::Test {
 protected:
  UsageReport() {
    Assign(Settings.SysopName, View("Joe Bloggs"));
    Assign(Settings.BoardName, View("The Board"));
    Assign(Settings.NodeAddress, View("712/123"));
    Assign(Settings.Location, View("East Leigh"));
    Date.Day = 21;
    Date.Month = 12;
    Date.Year = 1994;
    Assign(Date.LongDate, View("Wednesday, 21st December 1994"));
  }

  std::string Written() const { return Folder.ReadFile(ReportFileName); }

  test_support::TempDir Folder;
  // Declared after Folder, because members are made in order of declaration and the machine needs
  // the folder's path.
  host::SimulatedPc Pc{ReportMachine(Folder.Path())};
  BbsSettings Settings;
  RunDate Date;
};

TEST_F(UsageReport, WithoutDrivesHoldsTenLines) {
  OpenReport(Settings, Date);
  CloseReport();
  EXPECT_EQ(Written(), File({"", Repeat(' ', 4) + Title69 + Repeat(' ', 5), "",
                             Repeat(' ', 13) + Owner51 + Repeat(' ', 14), "", Top, Heads, Separator,
                             Bottom, ShadowLine}));
}

/// The lines of a report, without their CR LF.
std::vector<std::string> SplitLines(const std::string& Text) {
  std::vector<std::string> Lines;
  for (size_t Start = 0; Start < Text.size();) {
    const size_t End = Text.find("\r\n", Start);
    Lines.push_back(Text.substr(Start, End - Start));
    Start = End == std::string::npos ? Text.size() : End + 2;
  }
  return Lines;
}

TEST_F(UsageReport, DriveRowsShowTheFiguresInGroupedFields) {
  SurveyedDrive Silent = Row("D: HDDSK", 5, 5, 0);
  Silent.StoppedAnswering = true;
  OpenReport(Settings, Date);
  WriteDriveRows(TableOf({Row("C: HDDSK", 2147450880, 2114682880, 32768000), Silent,
                          Row("E: CDROM", 614400, 614400, 0),
                          // Free beyond total: the used figure wraps and is too wide for its field.
                          Row("G: HDDSK", 1000, 1000 - 1001ULL, 1001)}));
  CloseReport();

  const std::string Text = Written();
  const std::string Head =
      File({"", Repeat(' ', 4) + Title69 + Repeat(' ', 5), "",
            Repeat(' ', 13) + Owner51 + Repeat(' ', 14), "", Top, Heads, Separator});
  // A drive that stopped answering during its row has none.
  EXPECT_EQ(Text,
            Head + File({RowLine("C: HDDSK", "2,147,450,880", "2,114,682,880", "   32,768,000"),
                         RowLine("E: CDROM", "      614,400", "      614,400", "            0"),
                         RowLine("G: HDDSK", "        1,000", "%18,446,744,073,709,551,615",
                                 "        1,001"),
                         Bottom, ShadowLine}));

  // A figure too wide for its field makes its row longer by the excess, and only its row.
  const std::vector<std::string> Lines = SplitLines(Text);
  ASSERT_EQ(Lines.size(), 13U);
  // The wrapped figure has 27 characters in a field of 13, and 74 + 14 = 88. The rows start at
  // index 8, after the eight header lines.
  const size_t Lengths[] = {74, 74, 88};
  for (size_t Drive = 0; Drive < 3; ++Drive) {
    EXPECT_EQ(Lines[8 + Drive].size(), Lengths[Drive]) << Lines[8 + Drive];
  }
}

TEST_F(UsageReport, EveryRowTakesTheUnitOfTheLargestTotal) {
  OpenReport(Settings, Date);
  // F's total has 11 digits and no longer fits as bytes, so all four rows turn to KB, the small
  // ones too: 614,400 bytes read 600 KB and 1,000 bytes 0 KB. The used figure of G is divided
  // after it has wrapped.
  WriteDriveRows(TableOf({Row("C: HDDSK", 2147450880, 2114682880, 32768000),
                          Row("E: CDROM", 614400, 614400, 0),
                          Row("F: HDDSK", 64424509440, 61203283968, 3221225472),
                          Row("G: HDDSK", 1000, 1000 - 1001ULL, 1001)}));
  CloseReport();
  const std::vector<std::string> Lines = SplitLines(Written());
  ASSERT_EQ(Lines.size(), 14U);
  const std::vector<std::string> Rows(Lines.begin() + 8, Lines.begin() + 12);
  EXPECT_EQ(
      Rows,
      (std::vector<std::string>{
          RowLine("C: HDDSK", " 2,097,120 KB", " 2,065,120 KB", "    32,000 KB"),
          RowLine("E: CDROM", "       600 KB", "       600 KB", "         0 KB"),
          RowLine("F: HDDSK", "62,914,560 KB", "59,768,832 KB", " 3,145,728 KB"),
          RowLine("G: HDDSK", "         0 KB", "%18,014,398,509,481,983 KB", "         0 KB")}));
}

/// A figure right-aligned in its field of 13.
std::string Field(const std::string& Figure) {
  // Figure must not be longer than 13 characters, or the unsigned subtraction wraps; the widest
  // here, 9,999,999,999, just fits.
  return Repeat(' ', 13 - Figure.size()) + Figure;
}

TEST(FormatUsageFigures, BytesUpToTenDigitsThenTheSmallestUnitThatFits) {
  struct Case {
    const char* Name;
    uint64_t Total, Used, Free;
    const char *TotalText, *UsedText, *SpareText;
  };
  constexpr uint64_t KiB = 1024;
  constexpr uint64_t MiB = KiB << 10, GiB = MiB << 10, TiB = GiB << 10;
  // The total alone picks the unit for all three figures. Bytes go up to 9,999,999,999 and KB, MB
  // and GB up to 99,999,999, since a blank and the two letters then fill the 13 columns. Division
  // drops the remainder: 100,000,000 KB is 97,656.25 MB and reads 97,656 MB. Several cases sit
  // just on either side of a limit.
  const Case Cases[] = {
      {"bytes, field full", 9999999999, 0, 9999999999, "9,999,999,999", "0", "9,999,999,999"},
      {"one byte more: KB", 10000000000, 10000000000, 0, "9,765,625 KB", "9,765,625 KB", "0 KB"},
      {"KB truncated", 10000002047, 1023, 10000001024, "9,765,626 KB", "0 KB", "9,765,626 KB"},
      {"60 GiB", 60 * GiB, 60 * GiB - 1, 1, "62,914,560 KB", "62,914,559 KB", "0 KB"},
      {"largest in KB", 100000000 * KiB - 1, 0, 1 * MiB, "99,999,999 KB", "0 KB", "1,024 KB"},
      {"smallest in MB", 100000000 * KiB, 100000000 * KiB, 0, "97,656 MB", "97,656 MB", "0 MB"},
      {"16 TiB", 16 * TiB, 3 * TiB, 13 * TiB, "16,777,216 MB", "3,145,728 MB", "13,631,488 MB"},
      {"largest in MB", 100000000 * MiB - 1, 1, 0, "99,999,999 MB", "0 MB", "0 MB"},
      {"smallest in GB", 100000000 * MiB, 0, 0, "97,656 GB", "0 GB", "0 GB"},
      {"smallest in TB", 100000000 * GiB, 0, 0, "97,656 TB", "0 TB", "0 TB"},
      // 64 bits end at 16 EiB, which still fits in TB.
      {"largest of all", UINT64_MAX, UINT64_MAX, 5 * TiB - 1, "16,777,215 TB", "16,777,215 TB",
       "4 TB"},
      {"4,294,967,295 clusters of 32 KB", 4294967295ULL * 32768, 0, 4294967295ULL * 32768,
       "131,071 GB", "0 GB", "131,071 GB"},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    UsageFigureText Total, Used, Spare;
    // Old text in one result shows that the call replaces what a string held and does not append
    // to it.
    Assign(Spare, View("left over"));
    FormatUsageFigures(Each.Total, Each.Used, Each.Free, Total, Used, Spare);
    EXPECT_EQ(test_support::StringOf(Total), Field(Each.TotalText));
    EXPECT_EQ(test_support::StringOf(Used), Field(Each.UsedText));
    EXPECT_EQ(test_support::StringOf(Spare), Field(Each.SpareText));
  }
}

TEST_F(UsageReport, EmptyValuesLeaveTheFixedPartsAlone) {
  OpenReport(BbsSettings{}, RunDate{});
  CloseReport();
  // The fixed words with nothing between them: 40 characters leave 19 blanks on each side, and the
  // owner's 15 leave 31 and 32. The time is still there although settings and date are empty.
  const std::string Title = "HardDisk(s) Usuage Report at 14:30pm on ";
  const std::string Owner = "For  of  () at ";
  const std::string Text = Written();
  const std::string Expected = File({"",
                                     Repeat(' ', (78 - Title.size()) / 2) + Title +
                                         Repeat(' ', 78 - Title.size() - (78 - Title.size()) / 2),
                                     "", Repeat(' ', 31) + Owner + Repeat(' ', 32), "", Top, Heads,
                                     Separator, Bottom, ShadowLine});
  EXPECT_EQ(Text, Expected);
}

TEST_F(UsageReport, HeaderTextsLongerThanTheLineAreCut) {
  Assign(Settings.SysopName, View("A Sysop Whose Name Goes On And On"));
  Assign(Settings.BoardName, View("A Board Whose Name Goes On Even Longer"));
  OpenReport(Settings, Date);
  CloseReport();
  const std::string Owner =
      "For A Sysop Whose Name Goes On And On of A Board Whose Name Goes On Even Longer (712/123) "
      "at East Leigh";
  const std::string Text = Written();
  // Finds the fourth line: the search from 2 skips the empty first line and meets the title's end,
  // the next finds the end of the blank third line, and the final 2 steps over it.
  const size_t OwnerStart = Text.find("\r\n", Text.find("\r\n", 2) + 2) + 2;
  // Taking 80 bytes includes the CR LF, which proves that the line stops after 78 characters.
  EXPECT_EQ(Text.substr(OwnerStart, 80), Owner.substr(0, 78) + "\r\n");
}

TEST_F(UsageReport, AnEarlierReportIsDeletedAndANewOneMade) {
  for (const bool SecondName : {false, true}) {
    SCOPED_TRACE(SecondName ? "a report with a second name" : "a report of its own");
    // 5,000 bytes are more than the report holds, so a file overwritten in place would still show
    // an x at its end.
    Folder.WriteFile("other", Repeat('x', 5000));
    if (SecondName) {
      // A second name for the same file: if the report were written into it rather than made anew,
      // "other" would change as well, which the check below would notice.
      ASSERT_EQ(link(Folder.PathOf("other").c_str(), Folder.PathOf(ReportFileName).c_str()), 0);
    } else {
      Folder.WriteFile(ReportFileName, Repeat('x', 5000));
    }
    OpenReport(Settings, Date);
    CloseReport();
    const std::string Text = Written();
    EXPECT_EQ(Text.find('x'), std::string::npos);
    EXPECT_EQ(Text.substr(Text.size() - ShadowLine.size() - 2), ShadowLine + "\r\n");
    EXPECT_EQ(Folder.ReadFile("other"), Repeat('x', 5000));
    EXPECT_EQ(DeleteReport(), DosError::None);
  }
}

TEST_F(UsageReport, StaysOpenForReadingBackUntilDeleted) {
  OpenReport(Settings, Date);
  CloseReport();
  const std::string Text = Written();
  // Read back through its handle from the start, whatever its name stands for now.
  ASSERT_EQ(unlink(Folder.PathOf(ReportFileName).c_str()), 0);
  Folder.WriteFile(ReportFileName, "planted");
  uint32_t Position = 0;
  ASSERT_EQ(DosSeek(ReportHandle(), 0, SeekOrigin::Start, Position), DosError::None);
  // One byte more than expected, so a longer file would show in Done.
  std::string Read(Text.size() + 1, '\0');
  uint16_t Done = 0;
  ASSERT_EQ(DosRead(ReportHandle(), Read.data(), static_cast<uint16_t>(Read.size()), Done),
            DosError::None);
  EXPECT_EQ(Read.substr(0, Done), Text);
  // Deleting closes it and removes the name; a second time there is nothing to do.
  EXPECT_EQ(DeleteReport(), DosError::None);
  // The planted file goes too, as deletion works by name.
  EXPECT_FALSE(Folder.Exists(ReportFileName));
  EXPECT_EQ(DosRead(ReportHandle(), Read.data(), 1, Done), DosError::InvalidHandle);
  EXPECT_EQ(DeleteReport(), DosError::None);
}

TEST_F(UsageReport, RowsAndClosingWithoutAnOpenReportWriteNothing) {
  WriteDriveRows(TableOf({Row("C: HDDSK", 1, 0, 1)}));
  AddReportLine(View("a line"));
  CloseReport();
  EXPECT_FALSE(Folder.Exists(ReportFileName));
}

TEST_F(UsageReport, FileThatCannotBeMadeOrWrittenStopsTheRun) {
  // A folder of that name can be neither deleted as a file nor replaced by one, so opening fails.
  Folder.MakeFolder(ReportFileName);
  EXPECT_THROW(OpenReport(Settings, Date), host::Stopped);
}

TEST_F(UsageReport, FullDiskStopsTheRun) {
  host::InjectDiskFull(ReportFileName, 600);
  // The three calls stand in one statement, since the test does not fix which of them meets the
  // full disk. The 24 rows come to 1,824 bytes with their CR LF.
  EXPECT_THROW(
      {
        OpenReport(Settings, Date);
        WriteDriveRows(TableOf(std::vector<SurveyedDrive>(24, Row("C: HDDSK", 1, 0, 1))));
        CloseReport();
      },
      host::Stopped);
  // Clears the fault so that it cannot reach a later test in this process; EXPECT_THROW lets the
  // test run on after a mismatch, so this line is reached then too.
  host::ClearInjectedFaults();
}

}  // namespace
