// KALMEXTM.COM: KALMEX.COM with its whole run timed by the BIOS tick count, and the ticks
// that fall inside its DOS calls (INT 21h, by function) and its video BIOS calls (INT 10h)
// counted apart. Each call adds the ticks that passed while it ran: over the run's hundreds
// of calls this sums to the time spent in them, to within a few ticks. C:\RUNTIME.TXT gets
// "total ticks-in-21h ticks-in-10h calls-21h calls-10h"; a line "T" with each DOS call as
// function@ticks-since-the-start (where the run's time goes between them); and a line "S"
// with the rounds of a short loop in one tick before and after the run (the machine's speed).
#include "answer_file.h"
#include "platform/dosfile.h"
#include "platform/realmode/machine.h"
#include "run/run.h"

extern "C" {
void KalmexTimedDos();
void KalmexTimedVideo();
uint32_t KalmexDosVector;
uint32_t KalmexVideoVector;
uint16_t KalmexDosStart;
uint16_t KalmexVideoStart;
uint16_t KalmexDosTicks;
uint16_t KalmexDosCalls;
uint16_t KalmexVideoTicks;
uint16_t KalmexVideoCalls;
// The tick count (low word) and function of each DOS call as it began, while they fit.
constexpr uint32_t TimelineLength = 160;
uint16_t KalmexTimelineTicks[TimelineLength];
uint8_t KalmexTimelineFunctions[TimelineLength];
uint16_t KalmexTimelineUsed;
}

// Each stub notes the tick count, calls the handler it replaced, and adds the ticks gone by;
// it returns with the flags the handler returned (the carry of a failed DOS call). Interrupts
// are let in first, as DOS itself does, so that the handler returns with them on and the
// tick goes on counting.
asm(R"(
    .macro NOTE_TICK start
    pushw %ds
    pushw %ax
    movw $0x40, %ax
    movw %ax, %ds
    movw 0x6C, %ax
    movw %ax, %cs:\start
    popw %ax
    popw %ds
    .endm

    .macro CALL_AND_ADD_TICKS vector, start, ticks, calls
    pushfw
    lcallw *%cs:\vector
    pushfw
    pushw %ds
    pushw %ax
    movw $0x40, %ax
    movw %ax, %ds
    movw 0x6C, %ax
    subw %cs:\start, %ax
    addw %ax, %cs:\ticks
    incw %cs:\calls
    popw %ax
    popw %ds
    popfw
    lretw $2
    .endm

    .text
    .globl KalmexTimedDos
KalmexTimedDos:
    sti
    NOTE_TICK KalmexDosStart
    pushw %bx
    movw %cs:KalmexTimelineUsed, %bx
    cmpw $160, %bx
    jae 1f
    movb %ah, %cs:KalmexTimelineFunctions(%bx)
    shlw $1, %bx
    pushw %cs:KalmexDosStart
    popw %cs:KalmexTimelineTicks(%bx)
    incw %cs:KalmexTimelineUsed
1:
    popw %bx
    CALL_AND_ADD_TICKS KalmexDosVector, KalmexDosStart, KalmexDosTicks, KalmexDosCalls

    .globl KalmexTimedVideo
KalmexTimedVideo:
    sti
    NOTE_TICK KalmexVideoStart
    CALL_AND_ADD_TICKS KalmexVideoVector, KalmexVideoStart, KalmexVideoTicks, KalmexVideoCalls
)");

namespace {

constexpr uint8_t VideoVector = 0x10;
constexpr uint8_t DosVector = 0x21;

uint32_t TickCount() {
  return PeekDword(BiosData(BiosDataArea::TickCount));
}

uint32_t EntryOf(void (*Routine)()) {
  return PackFarPtr(ProgramAddress(reinterpret_cast<const void*>(Routine)));
}

void SetVectors(uint32_t Dos, uint32_t Video) {
  DisableInterrupts();
  PokeDword(VectorAddress(DosVector), Dos);
  PokeDword(VectorAddress(VideoVector), Video);
  EnableInterrupts();
}

// Rounds of a short loop in one tick, from the start of a tick: how many instructions the
// machine runs in a tick just then (DOSBox at cycles=max sets its speed as it goes).
uint32_t RoundsInATick() {
  const uint32_t Before = TickCount();
  while (TickCount() == Before) {
  }
  const uint32_t During = TickCount();
  uint32_t Rounds = 0;
  while (TickCount() == During) {
    ++Rounds;
  }
  return Rounds;
}

template <uint32_t Capacity>
void AppendNumbers(Text<Capacity>& Line, const uint32_t* Numbers, uint32_t Count) {
  for (uint32_t Index = 0; Index < Count; ++Index) {
    if (Index > 0) {
      Append(Line, ' ');
    }
    AppendDecimal(Line, static_cast<int32_t>(Numbers[Index]));
  }
  Append(Line, "\r\n");
}

// Writes C:\RUNTIME.TXT. Not inlined: its texts take their stack only once the run is over.
[[gnu::noinline]] void WriteAnswer(uint32_t Total, uint32_t SpeedBefore, uint32_t SpeedAfter,
                                   uint32_t Start) {
  Text<4096> Answer;
  const uint32_t Summary[] = {Total, KalmexDosTicks, KalmexVideoTicks, KalmexDosCalls,
                              KalmexVideoCalls};
  AppendNumbers(Answer, Summary, 5);
  // Then the timeline: "T" and, for each call, function and ticks since the start.
  Text<4096>& Timeline = Answer;
  Append(Timeline, "T");
  for (uint32_t Index = 0; Index < KalmexTimelineUsed; ++Index) {
    Append(Timeline, ' ');
    AppendDecimal(Timeline, KalmexTimelineFunctions[Index]);
    Append(Timeline, '@');
    AppendDecimal(Timeline, static_cast<uint16_t>(KalmexTimelineTicks[Index] - Start));
  }
  Append(Timeline, "\r\nS ");
  AppendDecimal(Timeline, static_cast<int32_t>(SpeedBefore));
  Append(Timeline, ' ');
  AppendDecimal(Timeline, static_cast<int32_t>(SpeedAfter));
  Append(Timeline, "\r\n");
  WriteAnswerFile(View("C:\\RUNTIME.TXT"), View(Answer));
}

}  // namespace

extern "C" int KalmexMain() {
  KalmexDosVector = PeekDword(VectorAddress(DosVector));
  KalmexVideoVector = PeekDword(VectorAddress(VideoVector));
  const uint32_t SpeedBefore = RoundsInATick();
  const uint32_t Start = TickCount();
  SetVectors(EntryOf(KalmexTimedDos), EntryOf(KalmexTimedVideo));
  TakeOverMachine();
  const int Status = RunProgram();
  HandBackMachine();
  SetVectors(KalmexDosVector, KalmexVideoVector);
  const uint32_t Total = TickCount() - Start;
  const uint32_t SpeedAfter = RoundsInATick();

  WriteAnswer(Total, SpeedBefore, SpeedAfter, Start);
  return Status;
}
