// Posting a message into a message area: the control record appended to MESSAGE.CTL and
// the text appended to its numbered file under GTMSGS. A posting is all or nothing.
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

/// One posting under way, from its control record to its text: the new number, the text
/// file's name, the start-of-message line, and what undoes the posting when it fails.
struct MessagePosting {
  int16_t Number = 0;
  Text<9> FileName;
  Text<5> StartLine;
  RecordFile Control;  // MESSAGE.CTL, held open and locked until the text is written
  bool ControlLocked = false;
  uint32_t ControlSizeBefore = 0;
  char ControlTailBefore[128] = {};  // bytes a partial last record held where the new one went
  uint16_t ControlTailLength = 0;
};

/// The message date text (" 3-07-95") and weekday code (1 = Sunday) of today.
void MakeMessageDate(Text<8>& MessageDate, uint8_t& WeekdayCode);
/// Appends the control record and names the text file, leaving MESSAGE.CTL open and locked
/// in Posting.Control; stops the run on a file error or a full area, with nothing written.
void WriteMessageControl(ByteView AreaDir, const MessageHeader& Header, MessagePosting& Posting);
/// Appends the message text and releases MESSAGE.CTL; on any failure puts MESSAGE.CTL and
/// the text file back as they were and stops the run with the error.
void WriteMessageText(ByteView AreaDir, MessagePosting& Posting, ByteView VersionText);
