// The environment from the program segment prefix, the system date and time texts from
// DOS, and the error report on standard error: the stop that ends the run, and lines that
// do not, written at once (DOS has the one console). Nothing else stops a run, and runs
// never share a working folder here, so the hold on stop requests and the turns are
// nothing on DOS.
#include "platform/system.h"

#include "platform/dosfile.h"
#include "platform/realmode/machine.h"

namespace {

// The word at PSP:2Ch holds the segment of the environment: NAME=value strings, each
// ending in a NUL, the last one followed by a second NUL. DOS keeps it below 32 KB.
constexpr uint16_t EnvironmentSegmentField = 0x2C;
constexpr uint16_t EnvironmentLimit = 0x8000;

constexpr uint16_t StandardError = 2;

void WriteToStandardError(ByteView Bytes) {
  uint16_t Done = 0;
  DosWrite(StandardError, Bytes.Data, static_cast<uint16_t>(Bytes.Length), Done);
}

// "kalmex: File not found: C:\GT\gt.cnf" and CR LF.
void WriteErrorLine(uint16_t Code, ByteView Path) {
  WriteToStandardError(View("kalmex: "));
  WriteToStandardError(DosErrorText(Code));
  WriteToStandardError(View(": "));
  WriteToStandardError(Path);
  WriteToStandardError(View("\r\n"));
}

// Target = First, Second and Third zero-filled to two, two and LastWidth digits, with the
// separator between them.
template <uint32_t Capacity>
void WriteThreeFields(Text<Capacity>& Target, uint32_t First, uint32_t Second, uint32_t Third,
                      char Separator, uint32_t LastWidth) {
  Clear(Target);
  AppendZeroPadded(Target, First, 2);
  Append(Target, Separator);
  AppendZeroPadded(Target, Second, 2);
  Append(Target, Separator);
  AppendZeroPadded(Target, Third, LastWidth);
}

// True when the environment string from Start to End (its NUL) reads Name, "=" and a value.
bool IsEntryOf(uint16_t Segment, uint16_t Start, uint16_t End, ByteView Name) {
  if (static_cast<uint32_t>(End - Start) <= Name.Length) {
    return false;
  }
  for (uint32_t Index = 0; Index < Name.Length; ++Index) {
    if (PeekByte(FarPtr{Segment, static_cast<uint16_t>(Start + Index)}) != ByteAt(Name, Index)) {
      return false;
    }
  }
  return PeekByte(FarPtr{Segment, static_cast<uint16_t>(Start + Name.Length)}) == '=';
}

}  // namespace

EnvironmentValue ReadEnvironment(ByteView Name, PathText& Value) {
  uint16_t Segment = PeekWord(FarPtr{ProgramSegment(), EnvironmentSegmentField});
  Clear(Value);
  uint16_t Start = 0;
  while (Start < EnvironmentLimit && PeekByte(FarPtr{Segment, Start}) != 0) {
    uint16_t End = Start;
    while (End < EnvironmentLimit && PeekByte(FarPtr{Segment, End}) != 0) {
      ++End;
    }
    if (IsEntryOf(Segment, Start, End, Name)) {
      uint32_t ValueStart = Start + Name.Length + 1;
      for (uint32_t At = ValueStart; At < End; ++At) {
        Append(Value, static_cast<char>(PeekByte(FarPtr{Segment, static_cast<uint16_t>(At)})));
      }
      return End - ValueStart <= MaxPathLength ? EnvironmentValue::Found
                                               : EnvironmentValue::TooLong;
    }
    Start = static_cast<uint16_t>(End + 1);
  }
  return EnvironmentValue::NotSet;
}

void ReadSystemDateText(Text<10>& Date) {
  Registers Regs;
  Regs.AX = 0x2A00;
  CallDos(Regs);
  // CX = year, DH = month, DL = day.
  WriteThreeFields(Date, HighByte(Regs.DX), LowByte(Regs.DX), Regs.CX, '-', 4);
}

void ReadSystemTimeText(Text<8>& Time) {
  Registers Regs;
  Regs.AX = 0x2C00;
  CallDos(Regs);
  // CH = hours, CL = minutes, DH = seconds.
  WriteThreeFields(Time, HighByte(Regs.CX), LowByte(Regs.CX), HighByte(Regs.DX), ':', 2);
}

void StopOnFileError(const FileError& Error) {
  // The timer hook goes first: once the program has ended its memory is DOS's again.
  HandBackMachine();
  RestoreCursor();
  // A line of its own below whatever the screen shows: the cursor is at row 25, column 1.
  WriteToStandardError(View("\r\n"));
  WriteErrorLine(Error.Code, View(Error.Path));
  ExitToDos(ExitStatus::Stopped);
}

void ReportFileError(const FileError& Error) {
  WriteErrorLine(Error.Code, View(Error.Path));
}

void DescribeDrive(char, DriveOrigin& Origin) {
  Clear(Origin.Folder);
  Clear(Origin.LeftOut);
}

void CheckMessageArea(ByteView) {}

void ReportNotice(ByteView Line) {
  WriteToStandardError(Line);
  WriteToStandardError(View("\r\n"));
}

void WarnOfFileError(const FileError& Error) {
  StopOnFileError(Error);
}

void HoldStopRequests() {}
void ReleaseStopRequests() {}
void TakeWorkingFolderTurn() {}
void EndWorkingFolderTurn() {}
