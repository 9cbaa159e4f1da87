// KALMEXST.COM: KALMEX.COM with its stack measured. Before the run, the free part of the
// segment below the stack is filled with a pattern; after it, the deepest byte that no
// longer holds the pattern shows how much stack the run took. The answer goes to
// C:\STACK.TXT as two numbers: bytes of stack used, bytes below them never reached.
#include "answer_file.h"
#include "platform/dosfile.h"
#include "platform/realmode/machine.h"
#include "run/run.h"

extern "C" char __bss_end[];

namespace {

constexpr uint8_t Pattern = 0x5A;
// Left alone below the stack pointer at the start: this function's own calls use it.
constexpr uint32_t Headroom = 256;

uint32_t StackPointer() {
  uint32_t Value;
  asm volatile("movl %%esp, %0" : "=r"(Value));
  return Value;
}

auto* ByteAtAddress(uint32_t Address) {
  return reinterpret_cast<volatile uint8_t*>(Address);
}

}  // namespace

extern "C" int KalmexMain() {
  const auto Floor = reinterpret_cast<uint32_t>(__bss_end);
  const uint32_t Top = StackPointer();
  for (uint32_t Address = Floor; Address < Top - Headroom; ++Address) {
    *ByteAtAddress(Address) = Pattern;
  }
  TakeOverMachine();
  int Status = RunProgram();
  HandBackMachine();
  uint32_t Deepest = Floor;
  while (Deepest < Top && *ByteAtAddress(Deepest) == Pattern) {
    ++Deepest;
  }
  Text<32> Answer;
  AppendDecimal(Answer, static_cast<int32_t>(Top - Deepest));
  Append(Answer, ' ');
  AppendDecimal(Answer, static_cast<int32_t>(Deepest - Floor));
  Append(Answer, "\r\n");
  WriteAnswerFile(View("C:\\STACK.TXT"), View(Answer));
  return Status;
}
