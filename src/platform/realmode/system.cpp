// The environment from the program segment prefix, the system date and time texts from
// DOS, and the stop that ends the run with the error report on standard error.
#include "platform/system.h"

#include "platform/dosfile.h"
#include "platform/realmode/machine.h"
#include "run/run.h"

namespace {

// The word at PSP:2Ch holds the segment of the environment: NAME=value strings, each
// ending in a NUL, the last one followed by a second NUL. DOS keeps it below 32 KB.
constexpr uint16_t EnvironmentSegmentField = 0x2C;
constexpr uint16_t EnvironmentLimit = 0x8000;

constexpr uint16_t StandardError = 2;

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

bool ReadEnvironment(ByteView Name, PathText& Value) {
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
      return End - ValueStart <= MaxPathLength;
    }
    Start = static_cast<uint16_t>(End + 1);
  }
  return false;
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
  Text<MaxPathLength + 64> Report;
  // A line of its own below whatever the screen shows: the cursor is at row 25, column 1.
  Append(Report, "\r\nkalmex: ");
  Append(Report, DosErrorText(Error.Code));
  Append(Report, ": ");
  Append(Report, View(Error.Path));
  Append(Report, "\r\n");
  uint16_t Done = 0;
  DosWrite(StandardError, Report.Bytes, static_cast<uint16_t>(Report.Length), Done);
  ExitToDos(ExitStatus::Stopped);
}
