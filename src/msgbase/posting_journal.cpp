// The rollback journal of a posting, MESSAGE.JNL beside MESSAGE.CTL: written and made
// durable before the first byte of the base changes, removed once the posting is whole.
// It holds what puts both files back (their old lengths and the bytes the posting goes
// over) and what the posting writes (its record and its text), so that a put-back removes
// the posting's own bytes and never another writer's; and it names its area.
#include "msgbase/message.h"
#include "msgbase/posting.h"
#include "platform/dosfile.h"
#include "platform/system.h"

namespace {

// The journal: "KXJ" and its version, the fields below (little-endian), the record, the two
// tails, the text, and a checksum over all of it.
constexpr char Magic[] = {'K', 'X', 'J', 2};
constexpr uint32_t MagicLength = 4;
enum JournalField : uint8_t {
  ControlSize,   // MESSAGE.CTL's length before
  TextSize,      // the text file's length before
  Number,        // the message number, which names the file
  TextExisted,   // 1 when the text file was there
  ControlTail,   // bytes of a partial last record the record goes over
  TextTail,      // bytes from the 1Ah to the end the text goes over
  AreaChecksum,  // the checksum of the path of the area's MESSAGE.CTL, letters upper-case
  TextLength,    // the length of the text
  TextChecksum,  // the checksum of the text
  FieldCount
};
using JournalFields = uint32_t[FieldCount];
// Where each field lies and how wide it is.
constexpr uint8_t Layout[FieldCount][2] = {{4, 4},  {8, 4},  {12, 2}, {14, 1}, {15, 1},
                                           {16, 1}, {17, 4}, {21, 2}, {23, 4}};
constexpr uint32_t RecordField = 27;
constexpr uint32_t HeaderLength = RecordField + RecordLength;
constexpr uint32_t ChecksumLength = 4;
constexpr uint32_t ChecksumStart = 2166136261U;
// The journal of the first version: the two old lengths, the number, the flag and the two
// tail lengths (13 bytes), the tails and a checksum; it names no record and no text.
constexpr uint32_t FirstHeaderLength = 13;
constexpr uint32_t FirstLongest = FirstHeaderLength + 127 + 128 + ChecksumLength;

// FNV-1a over the bytes, going on from Sum: any change of a byte or of the length changes it.
uint32_t Checksum(uint32_t Sum, const char* Bytes, uint32_t Count) {
  for (uint32_t Index = 0; Index < Count; ++Index) {
    Sum = (Sum ^ static_cast<uint8_t>(Bytes[Index])) * 16777619U;
  }
  return Sum;
}

void GetFields(const char* Journal, JournalFields& Fields) {
  for (uint32_t Index = 0; Index < FieldCount; ++Index) {
    Fields[Index] = GetLittleEndian(Journal + Layout[Index][0], Layout[Index][1]);
  }
}

void PutFields(char* Journal, const JournalFields& Fields) {
  for (uint32_t Index = 0; Index < FieldCount; ++Index) {
    PutLittleEndian(Journal + Layout[Index][0], Fields[Index], Layout[Index][1]);
  }
}

// What one file holds from where the posting began to write it, against the bytes it wrote
// there (New) and the bytes that stood there before (Old).
struct FileFound {
  bool Untouched;        // the old bytes, as they were
  bool OnlyOurs;         // nothing but the posting's bytes and old ones, in a length it leaves
  bool Whole;            // all of the posting's bytes, whatever follows them
  bool Ours;             // the posting's bytes: only they, or all of them
  bool OursThenRecords;  // the posting's bytes cut short, then whole records
  uint32_t Length;       // from where the posting began to the end
};

struct Written {
  const char* New;
  uint16_t NewLength;
  const char* Old;
  uint16_t OldLength;
};

// Reads the file from Start to Size (up to the longer of the two writes) and compares it
// position by position: each byte is the posting's or the old one, until one is neither.
uint16_t CompareFile(FileHandle Handle, uint32_t Start, uint32_t Size, const Written& Bytes,
                     FileFound& Found) {
  Found = FileFound{};
  if (Size < Start) {
    return DosError::None;  // shorter than where the posting began: a length that does not fit
  }
  const uint32_t Length = Size - Start;
  const uint16_t Longest = Bytes.NewLength > Bytes.OldLength ? Bytes.NewLength : Bytes.OldLength;
  const uint16_t Count = Length < Longest ? static_cast<uint16_t>(Length) : Longest;
  uint16_t Explained = 0;
  uint16_t SameAsOld = 0;
  uint16_t FirstOurs = Count;
  bool Whole = Length >= Bytes.NewLength;
  char Chunk[RecordLength];
  for (uint16_t Done = 0; Done < Count;) {
    const uint16_t Part = Count - Done < RecordLength ? Count - Done : RecordLength;
    const uint16_t Code = ReadAtOffset(Handle, Start + Done, Chunk, Part);
    if (Code != DosError::None) {
      return Code;
    }
    for (uint16_t Index = 0; Index < Part; ++Index, ++Done) {
      const bool IsNew = Done < Bytes.NewLength && Chunk[Index] == Bytes.New[Done];
      const bool IsOld = Done < Bytes.OldLength && Chunk[Index] == Bytes.Old[Done];
      Whole = Whole && (Done >= Bytes.NewLength || IsNew);
      SameAsOld += SameAsOld == Done && IsOld ? 1 : 0;
      if (Explained == Done && (IsNew || IsOld)) {
        Explained = Done + 1;
        FirstOurs = IsNew && !IsOld && FirstOurs > Done ? Done : FirstOurs;
      }
    }
  }
  Found.Length = Length;
  Found.Untouched = Length == Bytes.OldLength && SameAsOld == Length;
  const uint32_t Shortest = Bytes.NewLength + Bytes.OldLength - Longest;
  Found.OnlyOurs = Explained == Length && Length >= Shortest;
  Found.Whole = Whole;
  // A run of the posting's bytes that others' bytes follow counts only as below: another
  // writer's record may begin with the same bytes as the posting's.
  Found.Ours = (Found.OnlyOurs && FirstOurs < Explained) || (Whole && Bytes.NewLength > 0);
  // Another writer that appended whole records behind a record cut short.
  const uint32_t Torn = Length % RecordLength;
  Found.OursThenRecords = Length > RecordLength && FirstOurs < Torn && Torn <= Explained;
  return DosError::None;
}

// What the base holds of the posting of the journal in Posting: both files compared.
struct BaseFound {
  FileFound Control;
  FileFound Text;
  bool TextThere;
};

// The file's length, from its end.
uint16_t SizeOf(FileHandle Handle, uint32_t& Size) {
  return DosSeek(Handle, 0, SeekOrigin::End, Size);
}

uint16_t CompareBase(MessagePosting& Posting, const JournalFields& Fields, FileHandle TextHandle,
                     BaseFound& Found) {
  const char* Tails = Posting.Journal + HeaderLength;
  const Written Record{Posting.Journal + RecordField, RecordLength, Tails,
                       static_cast<uint16_t>(Fields[ControlTail])};
  const Written Message{Posting.MessageBytes.Bytes, static_cast<uint16_t>(Fields[TextLength]),
                        Tails + Fields[ControlTail], static_cast<uint16_t>(Fields[TextTail])};
  uint32_t Size = 0;
  uint16_t Code = SizeOf(Posting.Control.Handle, Size);
  if (Code == DosError::None) {
    Code = CompareFile(Posting.Control.Handle, Fields[ControlSize] - Fields[ControlTail], Size,
                       Record, Found.Control);
  }
  Size = 0;
  if (Code == DosError::None && Found.TextThere) {
    Code = SizeOf(TextHandle, Size);
  }
  return Code == DosError::None ? CompareFile(TextHandle, Fields[TextSize] - Fields[TextTail], Size,
                                              Message, Found.Text)
                                : Code;
}

// The verdict on what the base holds: DosError::None to put the posting back, else the
// reason to leave both files as they are (a journal to set aside, or BaseChanged to stop).
uint16_t JudgeBase(const BaseFound& Found) {
  const FileFound& Control = Found.Control;
  const FileFound& Text = Found.Text;
  if ((Control.Untouched || Control.OnlyOurs) && (Text.Untouched || Text.OnlyOurs)) {
    return DosError::None;
  }
  if (Control.Whole && Text.Whole) {
    return DosError::JournalPostingWhole;
  }
  if (!Control.Ours && !Control.OursThenRecords && !Text.Ours) {
    return DosError::JournalPostingGone;
  }
  return DosError::BaseChanged;
}

// Writes Tail back where it stood before the file's old end, cuts the file there and makes
// it durable.
uint16_t PutFileBack(FileHandle Handle, uint32_t Size, const char* Tail, uint32_t TailLength) {
  uint16_t Code = TailLength == 0 ? DosError::None
                                  : WriteAtOffset(Handle, Size - TailLength, Tail,
                                                  static_cast<uint16_t>(TailLength));
  if (Code == DosError::None) {
    Code = CutAtOffset(Handle, Size);
  }
  return Code == DosError::None ? DosCommit(Handle) : Code;
}

// The journal file made anew with its parts, made durable and closed.
uint16_t StoreJournal(const MessagePosting& Posting, const PathText& Path, uint32_t Sum) {
  FileHandle Handle = 0;
  uint16_t Code = DosCreate(View(Path), Handle);
  if (Code != DosError::None) {
    return Code;
  }
  char SumBytes[ChecksumLength];
  PutLittleEndian(SumBytes, Sum, ChecksumLength);
  const ByteView Parts[] = {{Posting.Journal, Posting.JournalLength},
                            View(Posting.MessageBytes),
                            {SumBytes, ChecksumLength}};
  uint32_t Offset = 0;
  for (const ByteView& Part : Parts) {
    if (Code == DosError::None) {
      Code = WriteAtOffset(Handle, Offset, Part.Data, static_cast<uint16_t>(Part.Length));
      Offset += Part.Length;
    }
  }
  if (Code == DosError::None) {
    Code = DosCommit(Handle);
  }
  const uint16_t Closed = DosClose(Handle);
  return Code != DosError::None ? Code : Closed;
}

// Reads Count bytes of the journal on, adding them to Sum; false when the file ends first.
bool ReadJournalPart(FileHandle Handle, char* Bytes, uint32_t Count, uint32_t& Sum,
                     uint16_t& Code) {
  uint16_t Done = 0;
  Code = DosRead(Handle, Bytes, static_cast<uint16_t>(Count), Done);
  Sum = Checksum(Sum, Bytes, Done);
  return Code == DosError::None && Done == Count;
}

// The checksum of a path as DOS matches it: without regard to the case of letters.
uint32_t AreaChecksumOf(const PathText& Path) {
  uint32_t Sum = ChecksumStart;
  for (uint32_t Index = 0; Index < Path.Length; ++Index) {
    const uint8_t Byte = ByteAt(View(Path), Index);
    Sum = (Sum ^ (Byte >= 'a' && Byte <= 'z' ? Byte - 0x20 : Byte)) * 16777619U;
  }
  return Sum;
}

// True when the fields of a journal fit together as a posting leaves them, and its tails
// the room for them.
bool FieldsFit(const JournalFields& Fields) {
  return Fields[Number] - 1 < 32767 && Fields[ControlTail] == Fields[ControlSize] % RecordLength &&
         Fields[TextTail] <= RecordLength && Fields[TextTail] <= Fields[TextSize] &&
         (Fields[TextExisted] != 0 || Fields[TextSize] == 0);
}

// The journal of the second version read on behind its header into Posting (its text into
// the message text): None when its checksum holds, it is of this area and its fields fit
// together; else the reason to set it aside, or a read error.
uint16_t ReadSecondJournal(FileHandle Handle, MessagePosting& Posting) {
  JournalFields Fields;
  GetFields(Posting.Journal, Fields);
  const uint32_t Tails = Fields[ControlTail] + Fields[TextTail];
  Text<MaxMessageTextLength>& Message = Posting.MessageBytes;
  uint32_t Sum = Checksum(ChecksumStart, Posting.Journal, HeaderLength);
  uint16_t Code = DosError::None;
  if (!FieldsFit(Fields) || Fields[TextLength] > MaxMessageTextLength ||
      !ReadJournalPart(Handle, Posting.Journal + HeaderLength, Tails, Sum, Code) ||
      !ReadJournalPart(Handle, Message.Bytes, Fields[TextLength], Sum, Code)) {
    return Code != DosError::None ? Code : DosError::JournalNotWhole;
  }
  // The checksum, and the end of the file behind it.
  char Stored[ChecksumLength + 1];
  uint16_t Done = 0;
  Code = DosRead(Handle, Stored, ChecksumLength + 1, Done);
  Message.Length = Fields[TextLength];
  if (Code != DosError::None) {
    return Code;
  }
  if (Done != ChecksumLength || Sum != GetLittleEndian(Stored, ChecksumLength) ||
      Message.Length == 0 ||
      GetLittleEndian(Posting.Journal + RecordField + 1, 2) != Fields[Number]) {
    return DosError::JournalNotWhole;
  }
  return Fields[AreaChecksum] == AreaChecksumOf(Posting.Control.Path)
             ? DosError::None
             : DosError::JournalOfOtherArea;
}

// The journal of the first version, read on behind the bytes read so far (Done of them):
// JournalOfFirstVersion when its checksum holds, else JournalNotWhole. Naming no record and
// no text, it cannot tell its posting's bytes from another writer's, so it is never applied.
uint16_t ReadFirstJournal(FileHandle Handle, MessagePosting& Posting, uint16_t Done) {
  char* Journal = Posting.Journal;
  uint16_t More = 0;
  const uint16_t Code =
      DosRead(Handle, Journal + Done, static_cast<uint16_t>(FirstLongest + 1 - Done), More);
  const uint32_t Length = Done + More;
  const uint32_t Covered =
      FirstHeaderLength + static_cast<uint8_t>(Journal[11]) + static_cast<uint8_t>(Journal[12]);
  if (Code != DosError::None) {
    return Code;
  }
  return Length == Covered + ChecksumLength &&
                 Checksum(ChecksumStart, Journal, Covered) == GetLittleEndian(Journal + Covered, 4)
             ? DosError::JournalOfFirstVersion
             : DosError::JournalNotWhole;
}

// MESSAGE.JNL read into Posting: None when it is whole, else the reason to set it aside.
uint16_t ReadJournal(const PathText& Path, MessagePosting& Posting) {
  FileHandle Handle = 0;
  uint16_t Code = DosOpen(View(Path), OpenAccess::Read, Handle);
  if (Code != DosError::None) {
    return Code == DosError::FileNotFound ? Code : DosError::JournalNotAFile;
  }
  uint16_t Done = 0;
  Code = DosRead(Handle, Posting.Journal, HeaderLength, Done);
  if (Code == DosError::None) {
    Code = Done == HeaderLength && __builtin_memcmp(Posting.Journal, Magic, MagicLength) == 0
               ? ReadSecondJournal(Handle, Posting)
               : ReadFirstJournal(Handle, Posting, Done);
  }
  DosClose(Handle);
  return Code;
}

// MESSAGE.JNL renamed to MESSAGE.JN~ (an older one removed first), with a line that says
// why; the run goes on. Stops the run when the journal cannot be moved away.
void SetJournalAside(MessagePosting& Posting, const PathText& Path, uint16_t Reason) {
  PathText Aside;
  Assign(Aside, View(Path));
  Aside.Bytes[Aside.Length - 1] = '~';
  DosDelete(View(Aside));  // a failure here shows in the rename's
  FileError Error;
  const uint16_t Code = DosRename(View(Path), View(Aside));
  if (!Check(Code == DosError::NotDurable ? DosError::None : Code, Path, Error)) {
    EndPosting(Posting, Error);
  }
  Check(Reason, Path, Error);
  ReportFileError(Error);
}

}  // namespace

bool WriteJournal(MessagePosting& Posting, FileError& Error) {
  char* Journal = Posting.Journal;
  RecordFile& Control = Posting.Control;
  const AppendFile& MessageText = Posting.MessageText;
  const Text<MaxMessageTextLength>& Message = Posting.MessageBytes;
  const uint32_t Tail = Control.Size - Posting.RecordOffset;
  const JournalFields Fields = {Control.Size,
                                MessageText.OriginalSize,
                                static_cast<uint16_t>(Posting.Number),
                                MessageText.Existed ? 1U : 0U,
                                Tail,
                                MessageText.SavedTailLength,
                                AreaChecksumOf(Control.Path),
                                Message.Length,
                                Checksum(ChecksumStart, Message.Bytes, Message.Length)};
  __builtin_memcpy(Journal, Magic, MagicLength);
  PutFields(Journal, Fields);
  __builtin_memcpy(Journal + RecordField, Posting.Record, RecordLength);
  char* Tails = Journal + HeaderLength;
  __builtin_memcpy(Tails + Tail, MessageText.SavedTail, MessageText.SavedTailLength);
  Posting.JournalLength = static_cast<uint16_t>(HeaderLength + Tail + MessageText.SavedTailLength);
  if (Tail > 0 &&
      !Check(ReadAtOffset(Control.Handle, Posting.RecordOffset, Tails, static_cast<uint16_t>(Tail)),
             Control.Path, Error)) {
    return false;
  }
  uint32_t Sum = Checksum(ChecksumStart, Journal, Posting.JournalLength);
  Sum = Checksum(Sum, Message.Bytes, Message.Length);

  PathText Path;
  MakeJournalPath(Posting, Path);
  const uint16_t Code = StoreJournal(Posting, Path, Sum);
  if (Code == DosError::None) {
    return true;
  }
  // A journal whose commit or close failed may be whole: it goes, or the failure is told too.
  FileError Removal;
  if (!RemoveJournal(Posting, Removal) && Removal.Code != DosError::NotDurable) {
    ReportFileError(Removal);
  }
  return Check(Code, Path, Error);
}

bool RemoveJournal(const MessagePosting& Posting, FileError& Error) {
  PathText Path;
  MakeJournalPath(Posting, Path);
  const uint16_t Code = DosDelete(View(Path));
  return Check(Code == DosError::FileNotFound ? DosError::None : Code, Path, Error);
}

bool PutBackPosting(MessagePosting& Posting, FileError& Error) {
  // A text file this run made (none other could: it was made new) is removed whatever of
  // the posting it holds; one a journal says was made is removed only when it holds the
  // whole text and nothing else.
  const bool MadeHere = Posting.MessageText.Open && !Posting.MessageText.Existed;
  CloseAppendFile(Posting.MessageText);
  JournalFields Fields;
  GetFields(Posting.Journal, Fields);
  PathText Path;
  MakeTextPath(Posting, Path);
  FileHandle TextHandle = 0;
  BaseFound Found{};
  const uint16_t Opened = DosOpen(View(Path), OpenAccess::ReadWrite, TextHandle);
  Found.TextThere = Opened == DosError::None;
  bool Done = Check(Opened == DosError::FileNotFound ? DosError::None : Opened, Path, Error) &&
              Check(CompareBase(Posting, Fields, TextHandle, Found), Posting.Control.Path, Error);
  if (Done) {
    PathText JournalPath;
    MakeJournalPath(Posting, JournalPath);
    Done = Check(JudgeBase(Found), JournalPath, Error);
  }
  // The text first, while MESSAGE.CTL is still locked, so that no other run sees the base
  // half put back. A text file the posting made is cut to nothing, and deleted once closed.
  const char* Tails = Posting.Journal + HeaderLength;
  const FileFound& Text = Found.Text;
  const bool Existed = Fields[TextExisted] != 0;
  bool DeleteText = false;
  if (Done && Text.OnlyOurs && !Text.Untouched) {
    Done = Check(PutFileBack(TextHandle, Existed ? Fields[TextSize] : 0,
                             Tails + Fields[ControlTail], Existed ? Fields[TextTail] : 0),
                 Path, Error);
    DeleteText = !Existed && Text.Whole && Text.Length == Fields[TextLength];
  }
  DeleteText = DeleteText || (Done && MadeHere && Text.OnlyOurs);
  RecordFile& Control = Posting.Control;
  if (Done && Found.Control.OnlyOurs && !Found.Control.Untouched) {
    Done = Check(PutFileBack(Control.Handle, Fields[ControlSize], Tails, Fields[ControlTail]),
                 Control.Path, Error);
  }
  if (Found.TextThere) {
    const uint16_t Closed = DosClose(TextHandle);
    Done = Done && Check(Closed, Path, Error);
  }
  if (Done && DeleteText) {
    const uint16_t Code = DosDelete(View(Path));
    Done = Check(Code == DosError::FileNotFound ? DosError::None : Code, Path, Error);
  }
  return Done && RemoveJournal(Posting, Error);
}

bool IsReasonToSetAside(uint16_t Code) {
  return Code >= DosError::JournalNotAFile && Code <= DosError::JournalPostingGone;
}

void RecoverUnfinishedPosting(MessagePosting& Posting) {
  PathText Path;
  MakeJournalPath(Posting, Path);
  FileError Error;
  const uint16_t Code = ReadJournal(Path, Posting);
  if (Code == DosError::FileNotFound) {
    return;
  }
  bool PutBack = Check(Code, Path, Error);
  if (PutBack) {
    Posting.Number = static_cast<int16_t>(GetLittleEndian(Posting.Journal + Layout[Number][0], 2));
    NameMessageText(Posting);
    PutBack = PutBackPosting(Posting, Error);
  }
  Clear(Posting.MessageBytes);
  if (PutBack) {
    Check(DosError::PostingUndone, Path, Error);
    ReportFileError(Error);
    // MESSAGE.CTL is as long as before the posting now, whether it held its record or not.
    Posting.Control.Size = GetLittleEndian(Posting.Journal + Layout[ControlSize][0], 4);
  } else if (IsReasonToSetAside(Error.Code)) {
    SetJournalAside(Posting, Path, Error.Code);
  } else {
    EndPosting(Posting, Error);
  }
}
