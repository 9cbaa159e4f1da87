// The steps of a posting that its files share: MESSAGE.CTL, the message text and the
// journal that puts both back. A step that can fail gives true when it did not, and else
// leaves the error in Error.
#pragma once

#include <stdint.h>

#include "msgbase/message.h"

/// The byte of MESSAGE.CTL whose lock makes postings queue. It lies far beyond any record,
/// so that the board's own readers and writers of the records are never held up by it.
constexpr uint32_t ControlLockOffset = 0x7FFFFFFE;
constexpr uint32_t ControlLockLength = 1;
constexpr uint16_t RecordLength = 128;

/// True when Code is 0; else Error takes Code and Path.
bool Check(uint16_t Code, const PathText& Path, FileError& Error);

/// "0000F.MES" with F = ceil(n / 10), and 18h "SOM" with the digit (n - 1) mod 10.
void NameMessageText(MessagePosting& Posting);
/// The area's files, named from the path of its MESSAGE.CTL: the posting's text file
/// (GTMSGS\ and the file name) and the journal (MESSAGE.JNL).
void MakeTextPath(const MessagePosting& Posting, PathText& Path);
void MakeJournalPath(const MessagePosting& Posting, PathText& Path);

/// A little-endian integer of Width bytes, byte by byte.
void PutLittleEndian(char* Bytes, uint32_t Value, uint32_t Width);
uint32_t GetLittleEndian(const char* Bytes, uint32_t Width);

/// Opens MESSAGE.CTL (made when missing) and locks it, holds stop requests, puts back what a
/// crashed posting left, and numbers the new message and builds its record. Stops the run
/// with nothing of the base written on any failure.
void OpenMessageControl(ByteView AreaDir, const MessageHeader& Header, MessagePosting& Posting);
/// Unlocks and closes MESSAGE.CTL; gives the first DOS error met (0 when none).
uint16_t ReleaseMessageControl(MessagePosting& Posting);

/// Opens the message text file (when it is there) and builds the whole text: the start line,
/// the lines of the open report file Report, read from its start, a line of one blank and
/// the footer.
bool BuildMessageText(ByteView VersionText, FileHandle Report, MessagePosting& Posting,
                      FileError& Error);

/// Builds the journal of the posting and makes it durable; on a failure none is left that
/// could be taken for a whole one.
bool WriteJournal(MessagePosting& Posting, FileError& Error);
/// Puts the text file and MESSAGE.CTL back to the journal in Posting, makes that durable
/// and removes the journal; on a failure the journal stays. Closes the text file first.
bool PutBackPosting(MessagePosting& Posting, FileError& Error);
/// Removes the journal (one that is gone already is no error): the posting is whole.
bool RemoveJournal(const MessagePosting& Posting, FileError& Error);
/// Looks for the journal of an unfinished posting: one whose checksum holds is put back,
/// with a line on standard error, one that does not is removed. Stops the run on a failure.
void RecoverUnfinishedPosting(MessagePosting& Posting);

/// Closes the text file, releases MESSAGE.CTL and stops the run with Error.
[[noreturn]] void EndPosting(MessagePosting& Posting, const FileError& Error);
