// The calibrated busy wait behind every pause: one delay unit is a forty-fourth of a BIOS
// timer tick. The first wait counts how many rounds of a loop fit in one whole tick; each
// unit then runs a forty-fourth of that. The count per unit is 32 bits wide, so that a fast
// machine or emulator, where a tick holds millions of rounds, keeps the unit's length.
#include "platform/pc.h"

namespace {

// Rounds of the calibration loop in one timer tick; 0 until the first wait.
uint32_t RoundsPerTick;

// Waits for the next change of the low byte of the BIOS tick count, then counts rounds
// until it changes again. A round reads the tick byte, as every round of the wait does.
uint32_t CountRoundsInOneTick() {
  uint32_t Rounds;
  asm volatile(R"(
      movw $0x40, %%dx
      movw %%dx, %%fs
      movb %%fs:0x6C, %%al
  1:  cmpb %%fs:0x6C, %%al
      je 1b
      movb %%fs:0x6C, %%al
      xorl %0, %0
  2:  incl %0
      cmpb %%fs:0x6C, %%al
      je 2b
  )"
               : "=&c"(Rounds)
               :
               : "eax", "edx", "cc", "memory");
  return Rounds;
}

// Runs Count + 1 rounds, each as long as a calibration round: it reads the tick byte too.
void RunRounds(uint32_t Count) {
  asm volatile(R"(
      movw $0x40, %%dx
      movw %%dx, %%fs
  1:  cmpb %%fs:0x6C, %%al
      decl %0
      jns 1b
  )"
               : "+c"(Count)
               :
               : "eax", "edx", "cc", "memory");
}

}  // namespace

void WaitDelayUnits(uint32_t Units) {
  if (Units == 0) {
    return;
  }
  if (RoundsPerTick == 0) {
    RoundsPerTick = CountRoundsInOneTick();
  }
  uint32_t RoundsPerUnit = RoundsPerTick / 44;
  for (uint32_t Unit = 0; Unit < Units; ++Unit) {
    RunRounds(RoundsPerUnit);
  }
}
