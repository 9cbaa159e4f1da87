// Software interrupts with a register record, the interrupt entries that run C++ handlers
// as interrupt service routines, and the call of a saved vector as an interrupt.
#include "platform/dosfile.h"
#include "platform/pc.h"
#include "platform/realmode/machine.h"

// The registers in the order of struct Registers, 2 bytes each.
static_assert(sizeof(Registers) == 20, "the assembly below knows the layout of Registers");

namespace {
constexpr uint32_t EntryCount = 4;
constexpr uint32_t HandlerStackBytes = 1024;
}  // namespace

// The two routines in assembly take their arguments on the stack, whatever the calling
// convention of the compiled code.
extern "C" {
[[gnu::regparm(0)]] void KalmexIntr(uint32_t Number, Registers* Regs);
[[gnu::regparm(0)]] void KalmexCallVector(uint32_t Vector);
void KalmexEntry0();
void KalmexEntry1();
void KalmexEntry2();
void KalmexEntry3();

// Read by the entries below: the C++ handler of each entry, the handlers' own stack and
// how deeply handlers are nested on it.
InterruptHandler KalmexEntryHandlers[EntryCount];
alignas(4) uint8_t KalmexHandlerStack[HandlerStackBytes];
uint8_t* KalmexHandlerStackTop = KalmexHandlerStack + HandlerStackBytes;
uint16_t KalmexHandlerDepth;
}

// KalmexIntr(Number, Regs): loads the record into the registers, issues the interrupt and
// stores every register and the flags back. INT 10h, 21h and 2Fh are real INT instructions;
// any other number is called through its vector with the flags pushed, as INT does.
asm(R"(
    .text
    .globl KalmexIntr
KalmexIntr:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es
    movl 24(%esp), %eax
    movw $KalmexIntr10, %dx
    cmpb $0x10, %al
    je 1f
    movw $KalmexIntr21, %dx
    cmpb $0x21, %al
    je 1f
    movw $KalmexIntr2F, %dx
    cmpb $0x2F, %al
    je 1f
    movzbl %al, %ebx
    shll $2, %ebx
    xorw %cx, %cx
    movw %cx, %fs
    movl %fs:(%ebx), %ecx
    movl %ecx, KalmexIntrVector
    movw $KalmexIntrVia, %dx
1:
    movw %dx, KalmexIntrTarget
    movl 28(%esp), %ebx
    movw 16(%ebx), %es
    movw 0(%ebx), %ax
    movw 4(%ebx), %cx
    movw 6(%ebx), %dx
    movw 8(%ebx), %si
    movw 10(%ebx), %di
    movw 12(%ebx), %bp
    pushw 2(%ebx)
    pushw 14(%ebx)
    popw %ds
    popw %bx
    jmpw *%cs:KalmexIntrTarget
KalmexIntr10:
    int $0x10
    jmp KalmexIntrDone
KalmexIntr21:
    int $0x21
    jmp KalmexIntrDone
KalmexIntr2F:
    int $0x2F
    jmp KalmexIntrDone
KalmexIntrVia:
    pushfw
    lcallw *%cs:KalmexIntrVector
KalmexIntrDone:
    pushfw
    pushw %ds
    pushw %bx
    pushw %cs
    popw %ds
    movl 34(%esp), %ebx
    movw %ax, 0(%ebx)
    popw %ax
    movw %ax, 2(%ebx)
    movw %cx, 4(%ebx)
    movw %dx, 6(%ebx)
    movw %si, 8(%ebx)
    movw %di, 10(%ebx)
    movw %bp, 12(%ebx)
    popw %ax
    movw %ax, 14(%ebx)
    movw %es, 16(%ebx)
    popw %ax
    movw %ax, 18(%ebx)
    popw %es
    popw %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

    .data
    .p2align 2
KalmexIntrVector:
    .long 0
KalmexIntrTarget:
    .word 0
    .text
)");

// KalmexCallVector(Vector): flags pushed, then a far call through the vector, which the
// routine there ends with IRET.
asm(R"(
    .text
    .globl KalmexCallVector
KalmexCallVector:
    pushfw
    lcallw *6(%esp)
    retl
)");

// The interrupt entries. Each saves every register, sets DS and ES to the program's segment,
// moves to the handlers' own stack (SS at an interrupt may be DOS's or anyone's, and the
// compiled code needs SS = DS), calls its C++ handler, returns to the interrupted stack,
// restores the registers and returns with IRET. A handler interrupted by another (should
// a chained routine enable interrupts) stays on the handlers' stack.
asm(R"(
    .text
    .macro KALMEX_ENTRY number
    .globl KalmexEntry\number
KalmexEntry\number:
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    pushal
    movl $\number, %ebx
    jmp KalmexEntryCommon
    .endm

    KALMEX_ENTRY 0
    KALMEX_ENTRY 1
    KALMEX_ENTRY 2
    KALMEX_ENTRY 3

KalmexEntryCommon:
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    movw %ss, %dx
    movl %esp, %ecx
    incw KalmexHandlerDepth
    cmpw $1, KalmexHandlerDepth
    jne 1f
    movw %ax, %ss
    movl KalmexHandlerStackTop, %esp
1:
    pushl %ecx
    pushw %dx
    calll *KalmexEntryHandlers(,%ebx,4)
    cli
    popw %dx
    popl %ecx
    movw %dx, %ss
    movl %ecx, %esp
    decw KalmexHandlerDepth
    popal
    popw %gs
    popw %fs
    popw %es
    popw %ds
    iretw
)");

void Intr(uint8_t Number, Registers& Regs) {
  KalmexIntr(Number, &Regs);
}

void CallInterruptVector(uint32_t Vector) {
  KalmexCallVector(Vector);
}

FarPtr InterruptBuffer() {
  // The command-tail half of the program segment prefix: the command line is ignored, and
  // no call the program makes uses it as the disk transfer area.
  return FarPtr{ProgramSegment(), 0x80};
}

uint32_t InterruptEntry(InterruptHandler Handler) {
  using EntryCode = void (*)();
  static constexpr EntryCode Entries[EntryCount] = {KalmexEntry0, KalmexEntry1, KalmexEntry2,
                                                    KalmexEntry3};
  // The entry that already runs this handler, or else the first free one; when all are
  // taken the last one is given over to the new handler.
  uint32_t Chosen = EntryCount - 1;
  for (uint32_t Index = 0; Index < EntryCount; ++Index) {
    if (KalmexEntryHandlers[Index] == Handler) {
      Chosen = Index;
      break;
    }
  }
  if (KalmexEntryHandlers[Chosen] != Handler) {
    for (uint32_t Index = 0; Index < EntryCount; ++Index) {
      if (KalmexEntryHandlers[Index] == nullptr) {
        Chosen = Index;
        break;
      }
    }
  }
  KalmexEntryHandlers[Chosen] = Handler;
  return PackFarPtr(ProgramAddress(reinterpret_cast<const void*>(Entries[Chosen])));
}

uint16_t CallDos(Registers& Regs) {
  Regs.DS = ProgramSegment();
  Regs.ES = ProgramSegment();
  Intr(0x21, Regs);
  return (Regs.Flags & CarryFlag) != 0 ? Regs.AX : DosError::None;
}
