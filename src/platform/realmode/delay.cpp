// The busy wait behind every pause: one delay unit is a forty-fourth of a BIOS timer tick.
// Time is kept against the BIOS tick count, and inside a tick by counter 0 of the timer, so
// that a pause keeps its length however fast the machine runs, and when its speed changes.
#include "platform/pc.h"

void WaitDelayUnits(uint32_t Units) {
  // In the timer's input clocks, 65,536 to a tick: a unit is 65,536 / 44 = 16,384 / 11.
  int32_t Left = static_cast<int32_t>(Units * 16384 / 11);
  // Each round latches the counter (port 43h, then its low and high byte from port 40h). The
  // BIOS runs it as a square wave, down by two twice a tick: half the fall since the last
  // round is the clocks gone by (ESI sums them since the last change of the tick count).
  // The tick count at 0040:006C rules: when it changes a second time or later, the clocks
  // counted since the change before are put right to a whole tick exactly.
  asm volatile(R"(
      movw $0x40, %%dx
      movw %%dx, %%fs
      movb %%fs:0x6C, %%cl
      xorb %%ch, %%ch
      xorl %%esi, %%esi
      callw 4f
      movw %%ax, %%bx
  1:  testl %%edi, %%edi
      jle 3f
      callw 4f
      subw %%ax, %%bx
      shrw $1, %%bx
      movzwl %%bx, %%edx
      addl %%edx, %%esi
      subl %%edx, %%edi
      movw %%ax, %%bx
      movb %%fs:0x6C, %%al
      cmpb %%al, %%cl
      je 1b
      movb %%al, %%cl
      testb %%ch, %%ch
      jz 2f
      addl %%esi, %%edi
      subl $0x10000, %%edi
  2:  movb $1, %%ch
      xorl %%esi, %%esi
      jmp 1b
  4:  pushfw
      cli
      movb $0, %%al
      outb %%al, $0x43
      inb $0x40, %%al
      movb %%al, %%ah
      inb $0x40, %%al
      xchgb %%al, %%ah
      popfw
      retw
  3:
  )"
               : "+D"(Left)
               :
               : "eax", "ebx", "ecx", "edx", "esi", "cc", "memory");
}
