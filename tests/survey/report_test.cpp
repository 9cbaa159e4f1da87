// The usage report file, byte for byte: header lines, the boxed table and its drive rows.
#include "survey/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/dosapi/services.h"
#include "platform/host/pc/machine.h"
#include "platform/host/process/simulated_pc.h"
#include "support/temp_dir.h"

namespace {

std::string Repeat(char Byte, size_t Count) {
  return std::string(Count, Byte);
}
std::string Box(int Code, size_t Count = 1) {
  return Repeat(static_cast<char>(Code), Count);
}

const std::string Top = "    " + Box(218) + Box(196, 10) + Box(194) + Box(196, 56) + Box(191);
const std::string Heads = "    " + Box(179) + "  Drive   " + Box(179) + " Total" + Repeat(' ', 16) +
                          "Used" + Repeat(' ', 16) + "Spare" + Repeat(' ', 9) + Box(179) + Box(176);
const std::string Separator =
    "    " + Box(195) + Box(196, 10) + Box(197) + Box(196, 56) + Box(180) + Box(176);
const std::string Bottom =
    "    " + Box(192) + Box(196, 10) + Box(193) + Box(196, 56) + Box(217) + Box(176);
const std::string ShadowLine = "     " + Box(176, 69);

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
  return "    " + Box(179) + " " + Label + " " + Box(179) + " " + Total + Repeat(' ', 8) + Used +
         Repeat(' ', 7) + Free + " " + Box(179) + Box(176);
}

DriveUsageRow Row(const char* Label, int32_t Total, int32_t Used, int32_t Free) {
  DriveUsageRow Result;
  Result.Letter = Label[0];
  Assign(Result.Label, View(Label));
  Result.TotalBytes = Total;
  Result.UsedBytes = Used;
  Result.FreeBytes = Free;
  return Result;
}

host::SimulatedPcOptions ReportMachine(const std::string& Folder) {
  host::SimulatedPcOptions Options;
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
  OpenReport(Settings, Date);
  WriteDriveRow(Row("C: HDDSK", 2147450880, 2114682880, 32768000));
  WriteDriveRow(Row("E: CDROM", -65536, -1234567890, 0));
  WriteDriveRow(Row("F: HDDSK", 1000, 999, -2147483647 - 1));
  WriteDriveRow(Row("G: HDDSK", 2147483647, -999999999, -1000));
  CloseReport();

  const std::string Text = Written();
  const std::string Head =
      File({"", Repeat(' ', 4) + Title69 + Repeat(' ', 5), "",
            Repeat(' ', 13) + Owner51 + Repeat(' ', 14), "", Top, Heads, Separator});
  EXPECT_EQ(Text,
            Head + File({RowLine("C: HDDSK", "2,147,450,880", "2,114,682,880", "   32,768,000"),
                         RowLine("E: CDROM", "      -65,536", "%-1,234,567,890", "            0"),
                         RowLine("F: HDDSK", "        1,000", "          999", "%-2,147,483,648"),
                         RowLine("G: HDDSK", "2,147,483,647", " -999,999,999", "       -1,000"),
                         Bottom, ShadowLine}));

  // A figure too wide for its field makes its row longer by the excess, and only its row.
  const std::vector<std::string> Lines = SplitLines(Text);
  ASSERT_EQ(Lines.size(), 14U);
  const size_t Lengths[] = {74, 76, 76, 74};
  for (size_t Drive = 0; Drive < 4; ++Drive) {
    EXPECT_EQ(Lines[8 + Drive].size(), Lengths[Drive]) << Lines[8 + Drive];
  }
}

TEST_F(UsageReport, EmptyValuesLeaveTheFixedPartsAlone) {
  OpenReport(BbsSettings{}, RunDate{});
  CloseReport();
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
  const size_t OwnerStart = Text.find("\r\n", Text.find("\r\n", 2) + 2) + 2;
  EXPECT_EQ(Text.substr(OwnerStart, 80), Owner.substr(0, 78) + "\r\n");
}

TEST_F(UsageReport, ReplacesAnEarlierReport) {
  Folder.WriteFile(ReportFileName, Repeat('x', 5000));
  OpenReport(Settings, Date);
  CloseReport();
  const std::string Text = Written();
  EXPECT_EQ(Text.find('x'), std::string::npos);
  EXPECT_EQ(Text.substr(Text.size() - ShadowLine.size() - 2), ShadowLine + "\r\n");
}

TEST_F(UsageReport, RowsAndClosingWithoutAnOpenReportWriteNothing) {
  WriteDriveRow(Row("C: HDDSK", 1, 0, 1));
  CloseReport();
  EXPECT_FALSE(Folder.Exists(ReportFileName));
}

TEST_F(UsageReport, FileThatCannotBeMadeOrWrittenStopsTheRun) {
  Folder.MakeFolder(ReportFileName);
  EXPECT_THROW(OpenReport(Settings, Date), host::Stopped);
}

TEST_F(UsageReport, FullDiskStopsTheRun) {
  host::InjectDiskFull(ReportFileName, 600);
  EXPECT_THROW(
      {
        OpenReport(Settings, Date);
        for (int Drive = 0; Drive < 24; ++Drive) {
          WriteDriveRow(Row("C: HDDSK", 1, 0, 1));
        }
        CloseReport();
      },
      host::Stopped);
  host::ClearInjectedFaults();
}

}  // namespace
