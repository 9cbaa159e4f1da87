// The run from start to end: the run date, the home folder from GTPATH, the BBS settings,
// the progress screen, the report, the posting, the message screen and the closing screen.
// A file error stops the run where it happens (StopOnFileError does not return).
#include "run/run.h"

#include "bbsconfig/settings.h"
#include "dos/datetime.h"
#include "msgbase/message.h"
#include "platform/dosfile.h"
#include "platform/system.h"
#include "run/screens.h"
#include "screen/screen.h"
#include "survey/report.h"
#include "survey/survey.h"

namespace {

// What one run owns for its whole length (about 3 KB, made afresh by every run).
struct RunState {
  RunDate Date;
  Registers CdRom;
  BbsSettings Settings;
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

// Writes "kalmex.rpt" while surveying the drives C to Z. Runs in one working folder take
// turns from here until their report is deleted.
void WriteReport(RunState& Run) {
  TakeWorkingFolderTurn();
  OpenReport(Run.Settings, Run.Date);
  SurveyDrives(Run.CdRom, WriteDriveRow);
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
  PostMessage(View(Run.Settings.MessageAreaDir), Header, View(VersionText), Posting);
  Run.MessageNumber = Posting.Number;
}

void DeleteReport() {
  const ByteView Name = View(ReportFileName);
  const uint16_t Code = DosDelete(Name);
  if (Code != DosError::None) {
    StopWith(Code, Name);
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

  ShowProgressScreen(View(State.Date.ShortDate), TextAttribute);
  WriteReport(State);
  PostReport(State);
  ShowMessageScreen(State.MessageNumber, View(State.Settings.RecipientName), TextAttribute);
  DeleteReport();

  ShowClosingScreen(TextAttribute);
  return ExitStatus::Posted;
}
