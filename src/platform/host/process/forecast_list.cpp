// `kalmex --forecast`: the program's own survey, history reading and forecast on the
// emulated PC and DOS, printed instead of posted.
#include "platform/host/process/forecast_list.h"

#include <string>
#include <string_view>

#include "dos/datetime.h"
#include "history/drive_lines.h"
#include "history/history.h"
#include "platform/dosfile.h"
#include "platform/host/dosapi/services.h"
#include "platform/host/pc/machine.h"
#include "platform/host/process/drive_list.h"
#include "platform/system.h"
#include "run/run.h"
#include "survey/report.h"

namespace host {

namespace {

// Where PrintLine writes. WriteDriveLines hands its callback nothing but the line, so the stream
// has to reach it through this variable, set before the call.
std::FILE* Printed = nullptr;

void PrintLine(ByteView Line) {
  std::fprintf(Printed, "%s\n", PrintableText(std::string_view(Line.Data, Line.Length)).c_str());
}

std::string Grouped(std::uint64_t Value) {
  FieldBuffer Buffer;
  const ByteView Digits = GroupedDigits(Value, Buffer, sizeof Buffer);
  // The digits are copied into a string of their own while Buffer still exists; the view must not
  // outlive it.
  return std::string(Digits.Data, Digits.Length);
}

// "29/12/26 03:00" of a minute stamp.
std::string StampText(std::uint32_t Minute) {
  // Stamps count minutes from 1 January 1980. Stamp 1620 is day 1 with 180 minutes left over,
  // which prints as "02/01/80 03:00" in the day-first form above.
  const std::uint32_t Days = Minute / MinutesPerDay;
  Text<8> Date;
  ShortDateAfter(1, 1, 1980, Days, Date);
  char Time[8];
  std::snprintf(Time, sizeof Time, " %02u:%02u", Minute % MinutesPerDay / 60, Minute % 60);
  return std::string(Date.Bytes, Date.Length) + Time;
}

// The samples of one drive's series, oldest first, tonight's last.
void PrintSamples(std::FILE* Out, const SurveyedDrive& Drive, const DriveSeries& Series,
                  std::uint32_t Now) {
  std::fprintf(Out, "%c: serial %08X, Total %s bytes, %u samples:\n", Drive.Letter, Drive.Serial,
               Grouped(Drive.TotalBytes).c_str(), Series.Count);
  for (std::uint32_t Index = 0; Index < Series.Count; ++Index) {
    // The mark needs both the last place in the series and tonight's minute, so an older last
    // sample is not passed off as tonight's.
    std::fprintf(Out, "  %s  Spare %s%s\n", StampText(Series.Minutes[Index]).c_str(),
                 Grouped(Series.Free[Index]).c_str(),
                 Series.Minutes[Index] == Now && Index + 1 == Series.Count ? "  (now)" : "");
  }
}

}  // namespace

int PrintForecast(std::FILE* Out, std::FILE* Err) {
  DriveSetup Setup;
  // Checked before the emulated PC and DOS start, so this early return has nothing to stop.
  if (!TakeDriveSetup(Err, Setup)) {
    return ExitStatus::BadDriveTable;
  }
  DosOptions Dos;
  Dos.Drives = Setup.Map.Drives;
  StartPc(PcOptions{});
  StartDos(Dos);

  int Status = 0;
  PathText Home;
  // A GTPATH that is set but empty counts as missing. This branch only sets the status and does
  // not return, so the notices are still printed and DOS and the PC are still stopped below.
  if (ReadEnvironment(View("GTPATH"), Home) != EnvironmentValue::Found || Home.Length == 0) {
    std::fputs("kalmex: GTPATH is not set: the history lies in the board's home folder\n", Err);
    Status = ExitStatus::NoHomeDir;
  } else {
    RunDate Date;
    ReadRunDate(Date);
    Registers CdRom;
    PrepareCdRomRegisters(CdRom);
    DriveTable Table;
    SurveyDrives(CdRom, Table);
    // Tonight on the same minute scale as the stored samples; PrintSamples compares the two to
    // mark the current one.
    const std::uint32_t Now = RunMinute(Date.Day, Date.Month, Date.Year);
    DriveHistory History;
    HistoryPass Pass;
    const bool Wanted = HistoryWanted();
    // With the history off, History stays as it was made, and the forecasts below start from
    // tonight's figures alone.
    if (Wanted) {
      ReadHistory(View(Home), Table, Now, History, Pass);
    }
    const std::string DosPath(Pass.Error.Path.Bytes, Pass.Error.Path.Length);
    if (!Wanted) {
      std::fputs("History: none (KALMEX_HISTORY is off)\n", Out);
    } else {
      std::fprintf(Out, "History: %s (%s)\n", PrintableText(DosPath).c_str(),
                   DescribeHostFile(DosPath).c_str());
    }
    // An unreadable history does not end the command or change its status: the reason is printed
    // and the drives are still listed.
    if (Pass.Error.Code != DosError::None) {
      const ByteView Reason = DosErrorText(Pass.Error.Code);
      std::fprintf(Out, "  cannot be read: %.*s\n", static_cast<int>(Reason.Length), Reason.Data);
    } else if (Pass.SkippedRecords > 0) {
      std::fprintf(Out, "  %u damaged records skipped\n", Pass.SkippedRecords);
    }
    // Has to come before the forecasts, which are made from the series and would otherwise miss
    // tonight's figures.
    AddTonightsSamples(Table, Now, History);
    DriveForecasts Forecasts;
    // Table, History and Forecasts share one index per drive, here and in the loop that prints the
    // samples.
    for (std::uint32_t Index = 0; Index < Table.Count; ++Index) {
      ForecastDrive(History.Series[Index], Forecasts.Drives[Index]);
    }
    Printed = Out;
    WriteDriveLines(Table, Forecasts, Date, ReadWarnDays(), PrintLine);
    for (std::uint32_t Index = 0; Index < Table.Count; ++Index) {
      // A drive that stopped answering during the survey gets no list of samples.
      if (!Table.Drives[Index].StoppedAnswering) {
        std::fputc('\n', Out);
        PrintSamples(Out, Table.Drives[Index], History.Series[Index], Now);
      }
    }
  }
  // Reached with or without GTPATH. The notices are collected before StopDos, and go to Err so
  // that Out holds only the answer.
  for (const std::string& Line : TakeDosNotices()) {
    std::fprintf(Err, "%s\n", Line.c_str());
  }
  StopDos();
  StopPc();
  return Status;
}

}  // namespace host
