// The run from start to end: the run date, the home folder from GTPATH, the BBS settings,
// the progress screen, the report with the history and the forecast, the posting, the
// message screen, the closing screen and the warnings of drives close to full.
// A file error stops the run where it happens (StopOnFileError does not return).
#include "run/run.h"

#include "bbsconfig/settings.h"
#include "dos/datetime.h"
#include "history/drive_lines.h"
#include "history/forecast.h"
#include "history/history.h"
#include "msgbase/message.h"
#include "platform/dosfile.h"
#include "platform/system.h"
#include "run/screens.h"
#include "screen/screen.h"
#include "survey/report.h"
#include "survey/survey.h"

namespace {

// What one run owns for its whole length (about 4 KB, made afresh by every run).
struct RunState {
  RunDate Date;
  Registers CdRom;
  BbsSettings Settings;
  DriveTable Drives;
  DriveForecasts Forecasts;
  uint32_t WarnDays = DefaultWarnDays;
  bool KeepHistory = false;  // the history was read, so tonight's samples are added after posting
  uint32_t Minute = 0;       // the run's minute stamp
  uint32_t NextSlot = 0;     // where in the history tonight's samples go
  MessageHeader Header;
  int16_t MessageNumber = 0;
};

[[noreturn]] void StopWith(uint16_t Code, ByteView Path) {
  FileError Error;
  Error.Code = Code;
  Assign(Error.Path, Path);
  StopOnFileError(Error);
}

// True when GTPATH names a home folder; it is taken exactly as the environment holds it.
// One too long to be a path stops the run.
bool FindHomeDir(BbsSettings& Settings) {
  const EnvironmentValue Found = ReadEnvironment(View("GTPATH"), Settings.HomeDir);
  if (Found == EnvironmentValue::TooLong) {
    StopWith(DosError::PathNotFound, View(Settings.HomeDir));
  }
  return Found == EnvironmentValue::Found && Settings.HomeDir.Length > 0;
}

// Each drive's forecast from its series in the history and tonight's sample. A history
// that cannot be read costs the forecast and one error line.
void ForecastDrives(RunState& Run) {
  Run.Forecasts = DriveForecasts{};
  if (!KeepsDriveHistory || !HistoryWanted()) {
    return;
  }
  Run.Minute = RunMinute(Run.Date.Day, Run.Date.Month, Run.Date.Year);
  DriveHistory History;
  HistoryPass Pass;
  ReadHistory(View(Run.Settings.HomeDir), Run.Drives, Run.Minute, History, Pass);
  if (!Succeeded(Pass.Error)) {
    ReportFileError(Pass.Error);
    return;
  }
  Run.KeepHistory = true;
  Run.NextSlot = Pass.NextSlot;
  if (Pass.SkippedRecords > 0) {
    Pass.Error.Code = DosError::HistoryDamaged;
    ReportFileError(Pass.Error);
  }
  if (!MakesDriveForecast) {
    return;
  }
  AddTonightsSamples(Run.Drives, Run.Minute, History);
  for (uint32_t Index = 0; Index < Run.Drives.Count; ++Index) {
    ForecastDrive(History.Series[Index], Run.Forecasts.Drives[Index]);
  }
}

// Tonight's samples into the history once the report is posted; a failure costs one line.
void KeepHistory(const RunState& Run) {
  if (!KeepsDriveHistory || !Run.KeepHistory) {
    return;
  }
  const FileError Error =
      WriteHistory(View(Run.Settings.HomeDir), Run.Drives, Run.Minute, Run.NextSlot);
  if (!Succeeded(Error)) {
    ReportFileError(Error);
  }
}

// Writes "kalmex.rpt": the drives C to Z surveyed into the table, its rows, then the line of
// each drive below it. Runs in one working folder take turns from here until their report is
// deleted.
void WriteReport(RunState& Run) {
  TakeWorkingFolderTurn();
  OpenReport(Run.Settings, Run.Date);
  SurveyDrives(Run.CdRom, Run.Drives);
  WriteDriveRows(Run.Drives);
  EndReportTable();
  ForecastDrives(Run);
  WriteDriveLines(Run.Drives, Run.Forecasts, Run.Date, Run.WarnDays, AddReportLine);
  CloseReport();
}

// Posts the report to the recipient in the message area of gt.cnf.
void PostReport(RunState& Run) {
  LookUpRecipient(Run.Settings);
  MessageHeader& Header = Run.Header;
  MakeMessageDate(Header.MessageDate, Header.WeekdayCode);
  Assign(Header.FromName, View("KALMEX v"));
  Append(Header.FromName, VersionText);
  Assign(Header.ToName, View(Run.Settings.RecipientName));
  Assign(Header.Subject, View("HardDisk(s) Usuage Report"));
  Clear(Header.NetAddress);
  Header.Flag = 0x01;
  MessagePosting Posting;
  PostMessage(View(Run.Settings.MessageAreaDir), Header, View(VersionText), ReportHandle(),
              Posting);
  Run.MessageNumber = Posting.Number;
}

// The report is posted: a report file that cannot be deleted now costs a warning, not the
// run's status.
void RemoveReport() {
  const uint16_t Code = DeleteReport();
  if (Code != DosError::None) {
    FileError Error;
    Error.Code = Code;
    Assign(Error.Path, View(ReportFileName));
    WarnOfFileError(Error);
  }
  EndWorkingFolderTurn();
}

}  // namespace

int RunProgram() {
  RunState State;
  ReadRunDate(State.Date);
  PrepareCdRomRegisters(State.CdRom);
  ClearScreen();
  Locate(Omitted, Omitted, 0);
  const int16_t TextAttribute = MakeAttribute(TextAttributeForeground, TextAttributeBackground);

  if (!FindHomeDir(State.Settings)) {
    ShowErrorScreen();
    ShowClosingScreen(TextAttribute);
    return ExitStatus::NoHomeDir;
  }
  ReadBbsSettings(State.Settings);
  CheckMessageArea(View(State.Settings.MessageAreaDir));

  State.WarnDays = ReadWarnDays();
  ShowProgressScreen(View(State.Date.ShortDate), TextAttribute);
  WriteReport(State);
  PostReport(State);
  KeepHistory(State);
  ShowMessageScreen(State.MessageNumber, View(State.Settings.RecipientName), TextAttribute);
  RemoveReport();

  ShowClosingScreen(TextAttribute);
  ReportDriveWarnings(State.Drives, State.Forecasts, State.WarnDays);
  return ExitStatus::Posted;
}
