// Undoing a posting that failed part-way, so that the message base never holds a control
// record without its text or a text without its control record.
#include "msgbase/posting_undo.h"

#include "platform/dosfile.h"
#include "platform/system.h"

namespace {

// Puts back the partial trailing bytes the new record went over, then cuts the file to its
// old length. The bytes go back before the cut, so that no step needs more disk space.
void UndoMessageControl(MessagePosting& Posting) {
  RecordFile& Control = Posting.Control;
  if (!Control.Open) {
    return;
  }
  if (Posting.ControlTailLength > 0) {
    WriteBytesAt(Control, Posting.ControlSizeBefore - Posting.ControlTailLength,
                 Posting.ControlTailBefore, Posting.ControlTailLength);
  }
  TruncateRecordFile(Control, Posting.ControlSizeBefore);
  DosCommit(Control.Handle);
}

}  // namespace

FileError ReleaseMessageControl(MessagePosting& Posting) {
  FileError Error;
  RecordFile& Control = Posting.Control;
  if (!Control.Open) {
    return Error;
  }
  if (Posting.ControlLocked) {
    Posting.ControlLocked = false;
    Error = MakeFileError(DosUnlock(Control.Handle, ControlLockOffset, ControlLockLength),
                          View(Control.Path));
  }
  const FileError Closed = CloseRecordFile(Control);
  if (Succeeded(Error)) {
    Error = Closed;
  }
  return Error;
}

void AbandonPosting(MessagePosting& Posting, AppendFile* MessageText, const FileError& Error) {
  // The text goes first while MESSAGE.CTL is still locked, so that no other run sees the
  // base half put back. Failures of the undo itself cannot be reported beside Error.
  if (MessageText != nullptr && MessageText->Open) {
    RestoreAppendFile(*MessageText);
  }
  UndoMessageControl(Posting);
  ReleaseMessageControl(Posting);
  StopOnFileError(Error);
}
