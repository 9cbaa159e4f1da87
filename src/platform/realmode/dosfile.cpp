// The DOS file API over the INT 21h handle calls. DOS itself sets the extended error on
// every failure, and the critical-error handler installed at start-up turns a critical
// error (no medium, drive not ready) into a failed call, so nothing here prompts.
#include "platform/dosfile.h"

#include "platform/realmode/machine.h"
#include "platform/system.h"

namespace {

/// A path as DOS takes it: NUL-terminated, in the program's segment, at most 127 bytes
/// (DOS itself takes no longer path).
struct DosPath {
  char Bytes[128];
};

// False for a path longer than DOS takes or one that holds a byte below 20h: DOS would take
// a NUL as the end of the path and so reach another file than the one named, and no DOS
// name holds a control byte.
bool MakeDosPath(ByteView Path, DosPath& Result) {
  for (uint32_t Index = 0; Index < Path.Length; ++Index) {
    if (ByteAt(Path, Index) < 0x20) {
      return false;
    }
  }
  return CopyToCString(Path, Result.Bytes, sizeof Result.Bytes);
}

uint16_t OffsetOf(const void* Pointer) {
  return ProgramAddress(Pointer).Offset;
}

// A call on a path in DS:DX: AX = Function, CX = Attributes; gives the error or 0 and
// leaves AX of the answer in Result.
uint16_t CallDosOnPath(uint16_t Function, uint16_t Attributes, ByteView Path, uint16_t& Result) {
  DosPath Name;
  if (!MakeDosPath(Path, Name)) {
    return DosError::PathNotFound;
  }
  Registers Regs;
  Regs.AX = Function;
  Regs.CX = Attributes;
  Regs.DX = OffsetOf(Name.Bytes);
  uint16_t Code = CallDos(Regs);
  Result = Regs.AX;
  return Code;
}

// A call on a handle with a 32-bit value in CX:DX (and, for locks, another in SI:DI).
uint16_t CallDosOnRegion(uint16_t Function, FileHandle Handle, uint32_t Offset, uint32_t Length) {
  Registers Regs;
  Regs.AX = Function;
  Regs.BX = Handle;
  Regs.CX = static_cast<uint16_t>(Offset >> 16);
  Regs.DX = static_cast<uint16_t>(Offset);
  Regs.SI = static_cast<uint16_t>(Length >> 16);
  Regs.DI = static_cast<uint16_t>(Length);
  return CallDos(Regs);
}

// A read or write: AX = Function, BX = the handle, CX = the count, DS:DX = the buffer; the
// bytes moved come back in Done.
uint16_t CallDosOnBuffer(uint16_t Function, FileHandle Handle, const void* Buffer, uint16_t Count,
                         uint16_t& Done) {
  Registers Regs;
  Regs.AX = Function;
  Regs.BX = Handle;
  Regs.CX = Count;
  Regs.DX = OffsetOf(Buffer);
  uint16_t Code = CallDos(Regs);
  Done = Code == DosError::None ? Regs.AX : 0;
  return Code;
}

// Without SHARE loaded DOS has no region locks and answers "invalid function": one program
// at a time is then all there is, so the lock counts as taken.
uint16_t LockAnswer(uint16_t Code) {
  return Code == DosError::InvalidFunction ? DosError::None : Code;
}

}  // namespace

uint16_t DosOpen(ByteView Path, OpenAccess Access, FileHandle& Handle) {
  uint16_t Result = 0;
  uint16_t Code = CallDosOnPath(0x3D00 | static_cast<uint16_t>(Access), 0, Path, Result);
  Handle = Code == DosError::None ? Result : 0;
  return Code;
}

uint16_t DosCreate(ByteView Path, FileHandle& Handle) {
  uint16_t Result = 0;
  uint16_t Code = CallDosOnPath(0x3C00, 0, Path, Result);
  Handle = Code == DosError::None ? Result : 0;
  return Code;
}

uint16_t DosCreateNew(ByteView Path, FileHandle& Handle) {
  uint16_t Result = 0;
  uint16_t Code = CallDosOnPath(0x5B00, 0, Path, Result);
  Handle = Code == DosError::None ? Result : 0;
  return Code;
}

uint16_t DosRead(FileHandle Handle, void* Buffer, uint16_t Count, uint16_t& Done) {
  return CallDosOnBuffer(0x3F00, Handle, Buffer, Count, Done);
}

uint16_t DosWrite(FileHandle Handle, const void* Buffer, uint16_t Count, uint16_t& Done) {
  return CallDosOnBuffer(0x4000, Handle, Buffer, Count, Done);
}

uint16_t DosSeek(FileHandle Handle, int32_t Offset, SeekOrigin Origin, uint32_t& Position) {
  Registers Regs;
  Regs.AX = 0x4200 | static_cast<uint16_t>(Origin);
  Regs.BX = Handle;
  Regs.CX = static_cast<uint16_t>(static_cast<uint32_t>(Offset) >> 16);
  Regs.DX = static_cast<uint16_t>(Offset);
  uint16_t Code = CallDos(Regs);
  Position = Code == DosError::None ? (static_cast<uint32_t>(Regs.DX) << 16) | Regs.AX : 0;
  return Code;
}

uint16_t DosTruncate(FileHandle Handle) {
  // A write of no bytes cuts the file at the current position.
  uint16_t Done = 0;
  return DosWrite(Handle, nullptr, 0, Done);
}

uint16_t DosCommit(FileHandle Handle) {
  Registers Regs;
  Regs.AX = 0x6800;
  Regs.BX = Handle;
  uint16_t Code = CallDos(Regs);
  // DOS before 3.3 has no commit call; its writes reach the disk at the close.
  return Code == DosError::InvalidFunction ? DosError::None : Code;
}

uint16_t DosClose(FileHandle Handle) {
  Registers Regs;
  Regs.AX = 0x3E00;
  Regs.BX = Handle;
  return CallDos(Regs);
}

uint16_t DosDelete(ByteView Path) {
  uint16_t Result = 0;
  return CallDosOnPath(0x4100, 0, Path, Result);
}

uint16_t DosLock(FileHandle Handle, uint32_t Offset, uint32_t Length) {
  // Another program holding the region answers "lock violation" at once: try again every
  // timer tick until it lets go.
  for (;;) {
    uint16_t Code = LockAnswer(CallDosOnRegion(0x5C00, Handle, Offset, Length));
    if (Code != DosError::LockViolation) {
      return Code;
    }
    WaitDelayUnits(44);
  }
}

uint16_t DosUnlock(FileHandle Handle, uint32_t Offset, uint32_t Length) {
  return LockAnswer(CallDosOnRegion(0x5C01, Handle, Offset, Length));
}
