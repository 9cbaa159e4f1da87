// What the DOS build of the platform keeps between its own files: the program's segment,
// the interrupt vectors it takes over for the run and hands back, and the way out to DOS.
#pragma once

#include <stdint.h>

#include "platform/pc.h"

/// The program's one segment: code, data and stack all lie in it (CS = DS = ES = SS).
inline uint16_t ProgramSegment() {
  uint16_t Segment;
  asm("movw %%cs, %0" : "=r"(Segment));
  return Segment;
}

/// The address of a byte of the program's own segment as a far pointer.
inline FarPtr ProgramAddress(const void* Pointer) {
  return FarPtr{ProgramSegment(), static_cast<uint16_t>(reinterpret_cast<uintptr_t>(Pointer))};
}

/// Records the vectors and the cursor as DOS left them, then installs the critical-error
/// handler that answers "fail" and a Ctrl-Break handler that ignores the break.
void TakeOverMachine();

/// Puts back the timer-tick, critical-error and Ctrl-Break vectors recorded by
/// TakeOverMachine. Safe to call more than once.
void HandBackMachine();

/// Shows the cursor again in the shape DOS left it, on row 25 at column 1 (for a run that
/// stops midway: its report starts there, on a fresh line).
void RestoreCursor();

/// Ends the program with the exit status (INT 21h AH=4Ch). Never returns.
[[noreturn]] void ExitToDos(uint8_t Status);

/// Issues INT 21h with the registers, DS and ES set to the program's segment so that buffers
/// and paths of the program are reached; gives 0, or the error code in AX on a carry.
uint16_t CallDos(Registers& Regs);
