// The control record of a posting: its number from the last record of MESSAGE.CTL, the
// 128 bytes built field by field, and the name and start line of its message text.
#include "msgbase/message.h"
#include "msgbase/posting_undo.h"
#include "platform/dosfile.h"
#include "platform/system.h"

namespace {

constexpr uint16_t RecordLength = 128;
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

// A 16-bit little-endian integer, byte by byte.
void PutWord(char* Record, uint32_t Offset, int32_t Value) {
  const auto Word = static_cast<uint16_t>(Value);
  Record[Offset] = static_cast<char>(Word & 0xFF);
  Record[Offset + 1] = static_cast<char>(Word >> 8);
}

int16_t GetWord(const char* Record, uint32_t Offset) {
  const uint16_t Low = static_cast<uint8_t>(Record[Offset]);
  const uint16_t High = static_cast<uint8_t>(Record[Offset + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(Low | (High << 8)));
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

// "0000F.MES" with F = ceil(n / 10), and 18h "SOM" with the digit (n - 1) mod 10.
void NameMessageText(MessagePosting& Posting) {
  const auto Number = static_cast<uint32_t>(Posting.Number);
  Clear(Posting.FileName);
  AppendZeroPadded(Posting.FileName, (Number + 9) / 10, 5);
  Append(Posting.FileName, ".MES");
  Clear(Posting.StartLine);
  Append(Posting.StartLine, '\x18');
  Append(Posting.StartLine, "SOM");
  Append(Posting.StartLine, static_cast<char>('0' + (Number - 1) % 10));
}

[[noreturn]] void StopWith(uint16_t Code, ByteView Path) {
  StopOnFileError(MakeFileError(Code, Path));
}

// Nothing has been written yet: release MESSAGE.CTL and stop.
[[noreturn]] void StopBeforeWriting(MessagePosting& Posting, const FileError& Error) {
  ReleaseMessageControl(Posting);
  StopOnFileError(Error);
}

// Locks MESSAGE.CTL against other postings and learns its length under the lock, since
// another run may have added a record between the open and the lock.
FileError LockMessageControl(MessagePosting& Posting) {
  RecordFile& Control = Posting.Control;
  FileError Error = MakeFileError(DosLock(Control.Handle, ControlLockOffset, ControlLockLength),
                                  View(Control.Path));
  // A DOS without file sharing has no locks at all; one run at a time is then all there is.
  if (Error.Code == DosError::InvalidFunction) {
    Error.Code = DosError::None;
  } else if (Succeeded(Error)) {
    Posting.ControlLocked = true;
  } else {
    return Error;
  }
  uint32_t Length = 0;
  Error.Code = DosSeek(Control.Handle, 0, SeekOrigin::End, Length);
  Control.Size = Length;
  return Error;
}

}  // namespace

void WriteMessageControl(ByteView AreaDir, const MessageHeader& Header, MessagePosting& Posting) {
  Posting = MessagePosting{};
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
  Error = LockMessageControl(Posting);
  if (!Succeeded(Error)) {
    StopBeforeWriting(Posting, Error);
  }

  // The new record goes behind the last whole record; bytes of a partial record after it
  // are no record and are replaced, but kept for the undo.
  const uint32_t Records = Control.Size / RecordLength;
  const uint32_t RecordOffset = Records * RecordLength;
  Posting.ControlSizeBefore = Control.Size;
  Posting.ControlTailLength = static_cast<uint16_t>(Control.Size - RecordOffset);

  char Record[RecordLength];
  int32_t LastNumber = 0;
  if (Records > 0) {
    Error = ReadBytesAt(Control, RecordOffset - RecordLength, Record, RecordLength);
    if (!Succeeded(Error)) {
      StopBeforeWriting(Posting, Error);
    }
    LastNumber = GetWord(Record, NumberField);
  }
  const int32_t Number = LastNumber + 1;
  if (Number < 1 || Number > HighestMessageNumber) {
    StopBeforeWriting(Posting, MakeFileError(DosError::MessageAreaFull, View(Control.Path)));
  }
  if (Posting.ControlTailLength > 0) {
    Error =
        ReadBytesAt(Control, RecordOffset, Posting.ControlTailBefore, Posting.ControlTailLength);
    if (!Succeeded(Error)) {
      StopBeforeWriting(Posting, Error);
    }
  }

  Posting.Number = static_cast<int16_t>(Number);
  BuildControlRecord(Header, Posting.Number, Record);
  Error = WriteBytesAt(Control, RecordOffset, Record, RecordLength);
  if (Succeeded(Error)) {
    Error = MakeFileError(DosCommit(Control.Handle), View(Control.Path));
  }
  if (!Succeeded(Error)) {
    AbandonPosting(Posting, nullptr, Error);
  }
  NameMessageText(Posting);
}
