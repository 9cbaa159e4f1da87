// The rollback journal of a posting, MESSAGE.JNL beside MESSAGE.CTL: written and made
// durable before the first byte of the base changes, removed once the posting is whole.
// It holds what puts both files back: their old lengths, whether the text file existed,
// the bytes the new record and the new text go over, and a checksum over all of it.
#include "msgbase/message.h"
#include "msgbase/posting.h"
#include "platform/dosfile.h"
#include "platform/system.h"

namespace {

// The journal's fields, little-endian, then the two tails and the checksum.
constexpr uint32_t ControlSizeField = 0;   // 4 bytes: MESSAGE.CTL's length before
constexpr uint32_t TextSizeField = 4;      // 4 bytes: the text file's length before
constexpr uint32_t NumberField = 8;        // 2 bytes: the message number, which names the file
constexpr uint32_t TextExistedField = 10;  // 1 when the text file was there
constexpr uint32_t ControlTailField = 11;  // bytes of a partial last record the record goes over
constexpr uint32_t TextTailField = 12;     // bytes from the 1Ah to the end the text goes over
constexpr uint32_t HeaderLength = 13;
constexpr uint32_t ChecksumLength = 4;

// FNV-1a over the bytes: any change of a byte or of the length changes it.
uint32_t Checksum(const char* Bytes, uint32_t Count) {
  uint32_t Sum = 2166136261U;
  for (uint32_t Index = 0; Index < Count; ++Index) {
    Sum = (Sum ^ static_cast<uint8_t>(Bytes[Index])) * 16777619U;
  }
  return Sum;
}

uint32_t Field(const MessagePosting& Posting, uint32_t Offset, uint32_t Width) {
  return GetLittleEndian(Posting.Journal + Offset, Width);
}

uint32_t ControlTailLength(const MessagePosting& Posting) {
  return Field(Posting, ControlTailField, 1);
}

uint32_t TextTailLength(const MessagePosting& Posting) {
  return Field(Posting, TextTailField, 1);
}

// True when the journal read is whole: its length is that of its tails and its checksum
// holds. (One that names impossible offsets makes the put-back fail, and the run stop.)
bool JournalHolds(const MessagePosting& Posting) {
  const uint32_t Covered = Posting.JournalLength - ChecksumLength;
  return Posting.JournalLength >= HeaderLength + ChecksumLength &&
         Covered == HeaderLength + ControlTailLength(Posting) + TextTailLength(Posting) &&
         Checksum(Posting.Journal, Covered) == Field(Posting, Covered, ChecksumLength);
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

// The text file as the journal had it: cut back behind its old tail, or gone when the
// posting made it.
uint16_t PutTextFileBack(const MessagePosting& Posting, const PathText& Path) {
  if (Posting.Journal[TextExistedField] == 0) {
    const uint16_t Code = DosDelete(View(Path));
    return Code == DosError::FileNotFound ? DosError::None : Code;
  }
  FileHandle Handle = 0;
  uint16_t Code = DosOpen(View(Path), OpenAccess::ReadWrite, Handle);
  if (Code == DosError::None) {
    Code = PutFileBack(Handle, Field(Posting, TextSizeField, 4),
                       Posting.Journal + HeaderLength + ControlTailLength(Posting),
                       TextTailLength(Posting));
    const uint16_t Closed = DosClose(Handle);
    Code = Code != DosError::None ? Code : Closed;
  }
  return Code;
}

// The journal file made anew with the bytes, made durable and closed.
uint16_t StoreJournal(const MessagePosting& Posting, const PathText& Path) {
  FileHandle Handle = 0;
  uint16_t Code = DosCreate(View(Path), Handle);
  if (Code != DosError::None) {
    return Code;
  }
  Code = WriteAtOffset(Handle, 0, Posting.Journal, Posting.JournalLength);
  if (Code == DosError::None) {
    Code = DosCommit(Handle);
  }
  const uint16_t Closed = DosClose(Handle);
  return Code != DosError::None ? Code : Closed;
}

}  // namespace

bool WriteJournal(MessagePosting& Posting, FileError& Error) {
  char* Journal = Posting.Journal;
  RecordFile& Control = Posting.Control;
  const AppendFile& MessageText = Posting.MessageText;
  const uint32_t ControlTail = Control.Size - Posting.RecordOffset;
  PutLittleEndian(Journal + ControlSizeField, Control.Size, 4);
  PutLittleEndian(Journal + TextSizeField, MessageText.OriginalSize, 4);
  PutLittleEndian(Journal + NumberField, static_cast<uint16_t>(Posting.Number), 2);
  Journal[TextExistedField] = MessageText.Existed ? 1 : 0;
  Journal[ControlTailField] = static_cast<char>(ControlTail);
  Journal[TextTailField] = static_cast<char>(MessageText.SavedTailLength);
  char* Tails = Journal + HeaderLength;
  __builtin_memcpy(Tails + ControlTail, MessageText.SavedTail, MessageText.SavedTailLength);
  const uint32_t Covered = HeaderLength + ControlTail + MessageText.SavedTailLength;
  Posting.JournalLength = static_cast<uint16_t>(Covered + ChecksumLength);
  if (ControlTail > 0 && !Check(ReadAtOffset(Control.Handle, Posting.RecordOffset, Tails,
                                             static_cast<uint16_t>(ControlTail)),
                                Control.Path, Error)) {
    return false;
  }
  PutLittleEndian(Journal + Covered, Checksum(Journal, Covered), ChecksumLength);

  PathText Path;
  MakeJournalPath(Posting, Path);
  const uint16_t Code = StoreJournal(Posting, Path);
  // A journal cut short fails its checksum, so a removal that fails here does no harm.
  if (Code != DosError::None) {
    DosDelete(View(Path));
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
  // The text goes first while MESSAGE.CTL is still locked, so that no other run sees the
  // base half put back; a text file the posting made is closed before it is deleted.
  CloseAppendFile(Posting.MessageText);
  PathText Path;
  MakeTextPath(Posting, Path);
  RecordFile& Control = Posting.Control;
  Control.Size = Field(Posting, ControlSizeField, 4);
  return Check(PutTextFileBack(Posting, Path), Path, Error) &&
         Check(PutFileBack(Control.Handle, Control.Size, Posting.Journal + HeaderLength,
                           ControlTailLength(Posting)),
               Control.Path, Error) &&
         RemoveJournal(Posting, Error);
}

void RecoverUnfinishedPosting(MessagePosting& Posting) {
  PathText Path;
  MakeJournalPath(Posting, Path);
  FileError Error;
  FileHandle Handle = 0;
  uint16_t Code = DosOpen(View(Path), OpenAccess::Read, Handle);
  if (Code == DosError::FileNotFound) {
    return;
  }
  if (Code == DosError::None) {
    Code = DosRead(Handle, Posting.Journal, MaxJournalLength, Posting.JournalLength);
    DosClose(Handle);
  }
  // The posting left MESSAGE.CTL between its old length and one record behind its last
  // whole record; anything else means that others have changed the base since, and
  // putting it back would cut their messages off.
  const uint32_t ControlSize = Field(Posting, ControlSizeField, 4);
  const uint32_t Size = Posting.Control.Size;
  const bool Holds = JournalHolds(Posting);
  if (Code == DosError::None && Holds &&
      (Size < ControlSize || Size > ControlSize - ControlTailLength(Posting) + RecordLength)) {
    Code = DosError::BaseChanged;
  }
  if (!Check(Code, Path, Error)) {
    EndPosting(Posting, Error);
  }
  // A journal that does not hold was never complete: the base was not touched yet.
  if (!Holds) {
    if (!RemoveJournal(Posting, Error)) {
      EndPosting(Posting, Error);
    }
    return;
  }
  Posting.Number = static_cast<int16_t>(Field(Posting, NumberField, 2));
  NameMessageText(Posting);
  if (!PutBackPosting(Posting, Error)) {
    EndPosting(Posting, Error);
  }
  Check(DosError::PostingUndone, Path, Error);
  ReportFileError(Error);
}
