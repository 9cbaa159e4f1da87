// Taking over the machine for the run and handing it back: the critical-error handler
// that answers "fail", a Ctrl-Break handler that ignores the break (the program reads no
// input, and DOS ending it with the clock hooked would leave the timer calling freed
// memory), the timer-tick vector as DOS left it, the cursor, and the exit to DOS.
#include "platform/pc.h"
#include "platform/realmode/machine.h"

extern "C" {
void KalmexFailCriticalError();
void KalmexIgnoreBreak();
}

// INT 24h: AL = 3 tells DOS to fail the call that met the critical error, which then
// returns with the carry set and sets the extended error. INT 23h: return and go on.
asm(R"(
    .text
    .globl KalmexFailCriticalError
KalmexFailCriticalError:
    movb $3, %al
    iretw
    .globl KalmexIgnoreBreak
KalmexIgnoreBreak:
    iretw
)");

namespace {

constexpr uint8_t TimerTickVector = 0x1C;
constexpr uint8_t BreakVector = 0x23;
constexpr uint8_t CriticalErrorVector = 0x24;

/// The machine as DOS left it.
struct SavedMachine {
  bool Taken = false;
  uint32_t TimerTick = 0;
  uint32_t Break = 0;
  uint32_t CriticalError = 0;
  uint16_t CursorShape = 0;
};

SavedMachine Saved;

void SetVector(uint8_t Number, uint32_t Vector) {
  DisableInterrupts();
  PokeDword(VectorAddress(Number), Vector);
  EnableInterrupts();
}

uint32_t EntryOf(void (*Routine)()) {
  return PackFarPtr(ProgramAddress(reinterpret_cast<const void*>(Routine)));
}

}  // namespace

void TakeOverMachine() {
  DisableInterrupts();
  Saved.TimerTick = PeekDword(VectorAddress(TimerTickVector));
  Saved.Break = PeekDword(VectorAddress(BreakVector));
  Saved.CriticalError = PeekDword(VectorAddress(CriticalErrorVector));
  EnableInterrupts();
  Saved.CursorShape = PeekWord(BiosData(BiosDataArea::CursorShape));
  Saved.Taken = true;
  SetVector(CriticalErrorVector, EntryOf(KalmexFailCriticalError));
  SetVector(BreakVector, EntryOf(KalmexIgnoreBreak));
}

void HandBackMachine() {
  if (!Saved.Taken) {
    return;
  }
  SetVector(TimerTickVector, Saved.TimerTick);
  SetVector(BreakVector, Saved.Break);
  SetVector(CriticalErrorVector, Saved.CriticalError);
}

void RestoreCursor() {
  if (!Saved.Taken) {
    return;
  }
  Registers Regs;
  Regs.AX = 0x0100;
  Regs.CX = Saved.CursorShape;
  Intr(0x10, Regs);
  // At the start of the last row, clear of every window, for what is written after: INT 10h
  // AH = 02h with the active page (0040:0062) in BH, row 24 and column 0 in DH and DL.
  asm volatile(R"(
      movw $0x40, %%ax
      movw %%ax, %%fs
      movb %%fs:0x62, %%bh
      movw $0x1800, %%dx
      movb $0x02, %%ah
      int $0x10
  )"
               :
               :
               : "eax", "ebx", "edx", "cc", "memory");
}

void ExitToDos(uint8_t Status) {
  asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | Status)) : "memory");
  __builtin_unreachable();
}
