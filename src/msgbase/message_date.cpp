// The message date text and weekday code of a posting, from the system date.
#include "msgbase/message.h"
#include "platform/pc.h"
#include "platform/system.h"

void MakeMessageDate(Text<8>& MessageDate, uint8_t& WeekdayCode) {
  Text<10> Date;
  ReadSystemDateText(Date);
  const ByteView DateView = View(Date);

  // "mm-dd-yyyy" becomes "mm-dd-yy" with a leading zero of the month blanked.
  Clear(MessageDate);
  const ByteView First = Characters(DateView, 1, 1);
  if (First.Length == 1 && First.Data[0] == '0') {
    Append(MessageDate, ' ');
  } else {
    Append(MessageDate, First);
  }
  Append(MessageDate, Characters(DateView, 2, 6));
  Append(MessageDate, Characters(DateView, 9, 10));

  Registers Regs;
  Regs.AX = 0x2A00;
  Intr(0x21, Regs);
  WeekdayCode = static_cast<uint8_t>(LowByte(Regs.AX) + 1);
}
