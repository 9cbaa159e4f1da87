// The control record of a posting: MESSAGE.CTL opened and locked, its number from the last
// record, the 128 bytes built field by field, and the name and start line of its text.
#include "msgbase/message.h"
#include "msgbase/posting.h"
#include "platform/dosfile.h"
#include "platform/system.h"

namespace {

constexpr int32_t HighestMessageNumber = 32767;
// The longest name the area folder is followed by: "\GTMSGS\" and "00001.MES".
constexpr uint32_t LongestAreaSuffix = 17;

// Field offsets and widths of a control record.
constexpr uint32_t NumberField = 1;
constexpr uint32_t FromField = 3;
constexpr uint32_t ToField = 34;
constexpr uint32_t SubjectField = 65;
constexpr uint32_t NameWidth = 31;
constexpr uint32_t DateField = 96;
constexpr uint32_t DateWidth = 8;
constexpr uint32_t NetField = 105;
constexpr uint32_t TimeField = 107;
constexpr uint32_t TimeWidth = 5;
constexpr uint32_t WeekdayField = 113;
constexpr uint32_t NodeField = 116;
constexpr uint32_t FlagField = 118;

void PutWord(char* Record, uint32_t Offset, int32_t Value) {
  PutLittleEndian(Record + Offset, static_cast<uint32_t>(Value), 2);
}

// A text from the field's first byte, cut to its width; the rest stays NUL.
void PutText(char* Record, uint32_t Offset, uint32_t Width, ByteView Source) {
  for (uint32_t Index = 0; Index < Source.Length && Index < Width; ++Index) {
    Record[Offset + Index] = Source.Data[Index];
  }
}

// The number the digits form after any leading blanks, up to the first non-digit; 0 if none.
int32_t LeadingNumber(ByteView Source) {
  uint32_t Index = 0;
  while (Index < Source.Length && Source.Data[Index] == ' ') {
    ++Index;
  }
  int32_t Value = 0;
  for (; Index < Source.Length && Source.Data[Index] >= '0' && Source.Data[Index] <= '9'; ++Index) {
    Value = Value * 10 + (Source.Data[Index] - '0');  // three digits at most
  }
  return Value;
}

// "hh:mm" of now with hour 00 given as 24 and a leading zero of the hour blanked.
void MakeTimeText(Text<TimeWidth>& TimeText) {
  Text<8> Time;
  ReadSystemTimeText(Time);
  const ByteView TimeView = View(Time);
  Text<2> Hour;
  Assign(Hour, Characters(TimeView, 1, 2));
  if (SameBytes(View(Hour), View("00"))) {
    Assign(Hour, View("24"));
  }
  if (Hour.Length > 0 && Hour.Bytes[0] == '0') {
    Hour.Bytes[0] = ' ';
  }
  Assign(TimeText, View(Hour));
  Append(TimeText, Characters(TimeView, 3, 5));
}

void BuildControlRecord(const MessageHeader& Header, int16_t Number, char* Record) {
  for (uint32_t Index = 0; Index < RecordLength; ++Index) {
    Record[Index] = '\0';
  }
  PutWord(Record, NumberField, Number);
  PutText(Record, FromField, NameWidth, View(Header.FromName));
  PutText(Record, ToField, NameWidth, View(Header.ToName));
  PutText(Record, SubjectField, NameWidth, View(Header.Subject));
  PutText(Record, DateField, DateWidth, View(Header.MessageDate));

  const ByteView Address = View(Header.NetAddress);
  const uint32_t LastThree = Address.Length > 3 ? Address.Length - 2 : 1;
  PutWord(Record, NetField, LeadingNumber(Characters(Address, 1, 3)));
  PutWord(Record, NodeField, LeadingNumber(CharactersFrom(Address, LastThree)));

  Text<TimeWidth> TimeText;
  MakeTimeText(TimeText);
  PutText(Record, TimeField, TimeWidth, View(TimeText));

  Record[WeekdayField] = static_cast<char>(Header.WeekdayCode);
  Record[FlagField] = static_cast<char>(Header.Flag);
}

[[noreturn]] void StopWith(uint16_t Code, ByteView Path) {
  StopOnFileError(MakeFileError(Code, Path));
}

// Locks MESSAGE.CTL against other postings and learns its length under the lock, since
// another run may have added a record between the open and the lock.
uint16_t LockMessageControl(MessagePosting& Posting) {
  RecordFile& Control = Posting.Control;
  uint16_t Code = DosLock(Control.Handle, ControlLockOffset, ControlLockLength);
  // A DOS without file sharing has no locks at all; one run at a time is then all there is.
  if (Code == DosError::None) {
    Posting.ControlLocked = true;
  } else if (Code != DosError::InvalidFunction) {
    return Code;
  }
  return DosSeek(Control.Handle, 0, SeekOrigin::End, Control.Size);
}

}  // namespace

void PutLittleEndian(char* Bytes, uint32_t Value, uint32_t Width) {
  for (uint32_t Index = 0; Index < Width; ++Index) {
    Bytes[Index] = static_cast<char>(Value >> (8 * Index));
  }
}

uint32_t GetLittleEndian(const char* Bytes, uint32_t Width) {
  uint32_t Value = 0;
  for (uint32_t Index = Width; Index-- > 0;) {
    Value = (Value << 8) | static_cast<uint8_t>(Bytes[Index]);
  }
  return Value;
}

bool Check(uint16_t Code, const PathText& Path, FileError& Error) {
  if (Code == DosError::None) {
    return true;
  }
  Error.Code = Code;
  Assign(Error.Path, View(Path));
  return false;
}

namespace {

// Name in place of MESSAGE.CTL in its path: behind the area folder and its backslash.
void MakeAreaPath(const MessagePosting& Posting, const char* Name, PathText& Path) {
  const PathText& Control = Posting.Control.Path;
  Path.Length = Control.Length - CStringLength("MESSAGE.CTL");
  __builtin_memcpy(Path.Bytes, Control.Bytes, Path.Length);
  Append(Path, Name);
}

}  // namespace

void MakeTextPath(const MessagePosting& Posting, PathText& Path) {
  MakeAreaPath(Posting, "GTMSGS\\", Path);
  Append(Path, View(Posting.FileName));
}

void MakeJournalPath(const MessagePosting& Posting, PathText& Path) {
  MakeAreaPath(Posting, "MESSAGE.JNL", Path);
}

void NameMessageText(MessagePosting& Posting) {
  const auto Number = static_cast<uint32_t>(Posting.Number);
  char* Name = Posting.FileName.Bytes;
  __builtin_memcpy(Name, "00000.MES", 9);
  for (uint32_t File = (Number + 9) / 10, Digit = 5; Digit-- > 0; File /= 10) {
    Name[Digit] = static_cast<char>('0' + File % 10);
  }
  Posting.FileName.Length = 9;
  __builtin_memcpy(Posting.StartLine.Bytes, "\x18SOM", 4);
  Posting.StartLine.Bytes[4] = static_cast<char>('0' + (Number - 1) % 10);
  Posting.StartLine.Length = 5;
}

uint16_t ReleaseMessageControl(MessagePosting& Posting) {
  RecordFile& Control = Posting.Control;
  if (!Control.Open) {
    return DosError::None;
  }
  uint16_t Code = DosError::None;
  if (Posting.ControlLocked) {
    Posting.ControlLocked = false;
    Code = DosUnlock(Control.Handle, ControlLockOffset, ControlLockLength);
  }
  Control.Open = false;
  const uint16_t Closed = DosClose(Control.Handle);
  return Code != DosError::None ? Code : Closed;
}

void OpenMessageControl(ByteView AreaDir, const MessageHeader& Header, MessagePosting& Posting) {
  // Field by field: a whole new record would be a second one of some 6 KB on the stack.
  Posting.ControlLocked = false;
  Posting.MessageText.Open = false;
  Clear(Posting.MessageBytes);
  // Without an area the names below would point at the root of the drive.
  if (AreaDir.Length == 0) {
    StopWith(DosError::NoMessageArea, View("MESSAGE.CTL"));
  }
  // A cut path would name some other file; DOS refuses overlong paths the same way.
  if (AreaDir.Length + LongestAreaSuffix > MaxPathLength) {
    StopWith(DosError::PathNotFound, AreaDir);
  }

  PathText Path;
  Assign(Path, AreaDir);
  Append(Path, "\\MESSAGE.CTL");
  RecordFile& Control = Posting.Control;
  FileError Error = OpenRecordFile(Control, View(Path));
  if (!Succeeded(Error)) {
    StopOnFileError(Error);
  }
  if (!Check(LockMessageControl(Posting), Control.Path, Error)) {
    EndPosting(Posting, Error);
  }
  // From here on the base may change: a stop request waits until it is whole or put back.
  HoldStopRequests();
  RecoverUnfinishedPosting(Posting);

  // The new record goes behind the last whole record; bytes of a partial record after it
  // are no record and are replaced (the journal keeps them).
  const uint32_t Records = Control.Size / RecordLength;
  Posting.RecordOffset = Records * RecordLength;
  int32_t LastNumber = 0;
  if (Records > 0) {
    if (!Check(ReadAtOffset(Control.Handle, Posting.RecordOffset - RecordLength, Posting.Record,
                            RecordLength),
               Control.Path, Error)) {
      EndPosting(Posting, Error);
    }
    LastNumber = static_cast<int16_t>(GetLittleEndian(Posting.Record + NumberField, 2));
  }
  const int32_t Number = LastNumber + 1;
  if (Number < 1 || Number > HighestMessageNumber) {
    Check(DosError::MessageAreaFull, Control.Path, Error);
    EndPosting(Posting, Error);
  }
  Posting.Number = static_cast<int16_t>(Number);
  BuildControlRecord(Header, Posting.Number, Posting.Record);
  NameMessageText(Posting);
}
