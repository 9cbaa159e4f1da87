// Posting a message into a message area: the control record appended to MESSAGE.CTL and
// the text appended to its numbered file under GTMSGS, all or nothing even across a crash:
// until both are whole, a journal beside MESSAGE.CTL holds what puts the two files back.
#pragma once

#include <stdint.h>

#include "platform/fileforms/files.h"
#include "platform/text.h"

/// The values the run hands over for one message; texts longer than a field are cut to it.
struct MessageHeader {
  Text<31> FromName;
  Text<31> ToName;
  Text<31> Subject;
  Text<8> MessageDate;
  uint8_t WeekdayCode = 0;
  Text<16> NetAddress;
  uint8_t Flag = 0;
};

/// The longest message text a posting takes: the usage report with its 24 drive rows and the
/// 24 lines below its table comes to about 5.5 KB at most, and to less than 4 KB on DOS, whose
/// lines name no host folder and no forecast (its build sets the smaller size, to spare its
/// stack).
#ifndef KALMEX_MESSAGE_TEXT_LENGTH
#define KALMEX_MESSAGE_TEXT_LENGTH 6144
#endif
constexpr uint16_t MaxMessageTextLength = KALMEX_MESSAGE_TEXT_LENGTH;
/// The longest journal: lengths, number and flags (13 bytes), the two tails it keeps (at most
/// 127 and 128 bytes) and a checksum (4 bytes).
constexpr uint16_t MaxJournalLength = 13 + 127 + 128 + 4;

/// One posting under way: its number, text file name and start line, the two files held
/// open, the record and the text built before anything is written, and the journal.
struct MessagePosting {
  int16_t Number = 0;
  Text<9> FileName;
  Text<5> StartLine;
  RecordFile Control;  // MESSAGE.CTL, held open and locked for the whole posting
  bool ControlLocked = false;
  uint32_t RecordOffset = 0;  // behind the last whole record
  char Record[128] = {};
  AppendFile MessageText;
  Text<MaxMessageTextLength> MessageBytes;
  char Journal[MaxJournalLength] = {};
  uint16_t JournalLength = 0;
};

/// The message date text (" 3-07-95") and weekday code (1 = Sunday) of today.
void MakeMessageDate(Text<8>& MessageDate, uint8_t& WeekdayCode);

/// Posts one message with the report file as its body, read from the start of Report (the
/// open report file, its name kalmex.rpt used only in error reports): MESSAGE.CTL is locked, a
/// posting that a crash left unfinished is put back, the record and the whole text are built, the
/// journal is made durable, then the record and the text are written and made durable and
/// the journal is removed. Stop requests wait meanwhile. On any failure the base is put
/// back and the run stops with the error; when that fails too, both errors are reported and
/// the journal stays for the next run. Posting is filled afresh.
void PostMessage(ByteView AreaDir, const MessageHeader& Header, ByteView VersionText,
                 FileHandle Report, MessagePosting& Posting);
