// Leaving the message base as it was when a posting fails after its control record was
// written: MESSAGE.CTL and the message text file put back, the lock released, the run stopped.
#pragma once

#include <stdint.h>

#include "msgbase/message.h"

/// The byte of MESSAGE.CTL whose lock makes postings queue. It lies far beyond any record,
/// so that the board's own readers and writers of the records are never held up by it.
constexpr uint32_t ControlLockOffset = 0x7FFFFFFE;
constexpr uint32_t ControlLockLength = 1;

/// Unlocks and closes MESSAGE.CTL; gives the first error met (Code 0 when none).
FileError ReleaseMessageControl(MessagePosting& Posting);
/// Puts the text file (when given) and MESSAGE.CTL back to the bytes they held before the
/// posting, releases MESSAGE.CTL and stops the run with Error. Never returns.
[[noreturn]] void AbandonPosting(MessagePosting& Posting, AppendFile* MessageText,
                                 const FileError& Error);
