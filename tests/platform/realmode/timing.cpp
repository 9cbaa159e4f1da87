// TIMING.COM: the pauses of a posting run, measured by the BIOS tick count: from the start of
// a tick, Delay 4000 (after the message line), Delay 3000 (after the closing credits) and the
// three closing dissolves with their 25 units before each pass, 7,600 delay units in all.
// C:\TIMING.TXT gets the ticks they all took (7,600 units are 172.7 ticks), then those of the
// two long pauses alone (7,000 units, 159.1 ticks).
#include "answer_file.h"
#include "platform/dosfile.h"
#include "platform/pc.h"
#include "run/run.h"
#include "screen/screen.h"

namespace {

uint32_t TickCount() {
  return PeekDword(BiosData(BiosDataArea::TickCount));
}

}  // namespace

int RunProgram() {
  const uint32_t Before = TickCount();
  while (TickCount() == Before) {
  }
  const uint32_t Start = TickCount();
  Delay(4000);
  Delay(3000);
  const uint32_t Pauses = TickCount() - Start;
  DissolveScreen(25, 0xFF);
  DissolveScreen(25, 0x1F);
  DissolveScreen(25, 0x07);
  const uint32_t Ticks = TickCount() - Start;
  Text<32> Answer;
  AppendDecimal(Answer, static_cast<int32_t>(Ticks));
  Append(Answer, ' ');
  AppendDecimal(Answer, static_cast<int32_t>(Pauses));
  Append(Answer, "\r\n");
  return WriteAnswerFile(View("C:\\TIMING.TXT"), View(Answer)) ? 0 : 1;
}
