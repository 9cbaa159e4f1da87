// A posting from start to end: MESSAGE.CTL locked, the record and the text built, the
// journal made durable, the record and the text written and made durable, the journal
// removed. A failure on the way puts the base back from the journal.
#include "msgbase/posting.h"
#include "msgbase/message.h"
#include "platform/dosfile.h"
#include "platform/system.h"

namespace {

// Puts the base back and stops with Error. When that fails too, both errors are reported
// and the journal stays, so that the next run puts the base back.
[[noreturn]] void AbandonPosting(MessagePosting& Posting, const FileError& Error) {
  FileError Undo;
  if (!PutBackPosting(Posting, Undo)) {
    ReportFileError(Error);
    EndPosting(Posting, Undo);
  }
  EndPosting(Posting, Error);
}

// The record behind the last whole record of MESSAGE.CTL.
bool WriteMessageControl(MessagePosting& Posting, FileError& Error) {
  RecordFile& Control = Posting.Control;
  return Check(WriteAtOffset(Control.Handle, Posting.RecordOffset, Posting.Record, RecordLength),
               Control.Path, Error);
}

// The whole text in one call where it begins in its file.
bool WriteMessageText(MessagePosting& Posting, FileError& Error) {
  AppendFile& MessageText = Posting.MessageText;
  const Text<MaxMessageTextLength>& Bytes = Posting.MessageBytes;
  return Check(WriteAppendText(MessageText, Bytes.Bytes, static_cast<uint16_t>(Bytes.Length)),
               MessageText.Path, Error);
}

// The record and the text written, both made durable, and the journal removed: removing it
// is what makes the posting whole.
bool WriteMessage(MessagePosting& Posting, FileError& Error) {
  return WriteMessageControl(Posting, Error) && WriteMessageText(Posting, Error) &&
         Check(DosCommit(Posting.MessageText.Handle), Posting.MessageText.Path, Error) &&
         Check(DosCommit(Posting.Control.Handle), Posting.Control.Path, Error) &&
         RemoveJournal(Posting, Error);
}

}  // namespace

void EndPosting(MessagePosting& Posting, const FileError& Error) {
  CloseAppendFile(Posting.MessageText);
  ReleaseMessageControl(Posting);
  StopOnFileError(Error);
}

void PostMessage(ByteView AreaDir, const MessageHeader& Header, ByteView VersionText,
                 FileHandle Report, MessagePosting& Posting) {
  OpenMessageControl(AreaDir, Header, Posting);
  FileError Error;
  if (!BuildMessageText(VersionText, Report, Posting, Error) || !WriteJournal(Posting, Error)) {
    EndPosting(Posting, Error);
  }
  // A text file the posting makes is made only now, so that the journal covers it; one that
  // another program made meanwhile is not the posting's to take.
  AppendFile& MessageText = Posting.MessageText;
  if (!Check(CreateAppendFile(MessageText), MessageText.Path, Error)) {
    FileError Ignored;
    RemoveJournal(Posting, Ignored);
    EndPosting(Posting, Error);
  }
  if (!WriteMessage(Posting, Error)) {
    AbandonPosting(Posting, Error);
  }
  const uint16_t Closed = CloseAppendFile(MessageText);
  const uint16_t Released = ReleaseMessageControl(Posting);
  if (!Check(Closed, MessageText.Path, Error) || !Check(Released, Posting.Control.Path, Error)) {
    StopOnFileError(Error);
  }
  ReleaseStopRequests();
}
