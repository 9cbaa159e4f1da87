// The first code of KALMEX.COM and the few routines that the compiler calls on its own
// (memcpy, memset, memmove, memchr, memcmp), which no library provides on DOS.
#include <stddef.h>
#include <stdint.h>

// DOS starts a .COM program at offset 100h with CS = DS = ES = SS = its program segment
// prefix and SP near the top of the segment. The compiled code addresses memory through
// 32-bit registers, so SP is zero-extended into ESP before anything else runs. A segment
// smaller than 64 KB (too little memory) would put the stack over the program's data: that
// ends the program with its report on standard error (handle 2) and status 2.
asm(R"(
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    cld
    movzwl %sp, %esp
    movw 0x02, %ax
    movw %cs, %dx
    subw %dx, %ax
    cmpw $0x1000, %ax
    jae 1f
    movw $KalmexNoMemoryText, %dx
    movw $KalmexNoMemoryEnd - KalmexNoMemoryText, %cx
    movw $2, %bx
    movb $0x40, %ah
    int $0x21
    movw $0x4C02, %ax
    int $0x21
1:
    movl $__bss_start, %edi
    movl $__bss_end, %ecx
    subl %edi, %ecx
    xorl %eax, %eax
    rep stosb
    movl $__init_array_start, %esi
2:
    cmpl $__init_array_end, %esi
    jae 3f
    calll *(%esi)
    addl $4, %esi
    jmp 2b
3:
    calll KalmexMain
    movb $0x4C, %ah
    int $0x21

    .section .rodata
KalmexNoMemoryText:
    .ascii "kalmex: not enough memory\r\n"
KalmexNoMemoryEnd:
    .text
)");

extern "C" {

void* memcpy(void* Target, const void* Source, size_t Count) {
  void* Start = Target;
  asm volatile("rep movsb" : "+D"(Target), "+S"(Source), "+c"(Count) : : "memory");
  return Start;
}

void* memset(void* Target, int Value, size_t Count) {
  void* Start = Target;
  asm volatile("rep stosb" : "+D"(Target), "+c"(Count) : "a"(Value) : "memory");
  return Start;
}

void* memmove(void* Target, const void* Source, size_t Count) {
  auto* To = static_cast<uint8_t*>(Target);
  const auto* From = static_cast<const uint8_t*>(Source);
  if (To <= From || To >= From + Count) {
    return memcpy(Target, Source, Count);
  }
  // Overlapping with the target above the source: copy from the last byte down.
  To += Count - 1;
  From += Count - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(To), "+S"(From), "+c"(Count) : : "memory");
  return Target;
}

void* memchr(const void* Source, int Value, size_t Count) {
  const auto* Bytes = static_cast<const uint8_t*>(Source);
  for (size_t Index = 0; Index < Count; ++Index) {
    if (Bytes[Index] == static_cast<uint8_t>(Value)) {
      return const_cast<uint8_t*>(Bytes + Index);
    }
  }
  return nullptr;
}

int memcmp(const void* Left, const void* Right, size_t Count) {
  const auto* A = static_cast<const uint8_t*>(Left);
  const auto* B = static_cast<const uint8_t*>(Right);
  for (size_t Index = 0; Index < Count; ++Index) {
    if (A[Index] != B[Index]) {
      return A[Index] < B[Index] ? -1 : 1;
    }
  }
  return 0;
}

}  // extern "C"
