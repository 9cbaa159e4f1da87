// Region locks of the DOS file API: open-file-description locks on the host file, held per
// handle, that wait while another process holds the range.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/dosfile.h"
#include "platform/host/dosapi/state.h"

using host::dos_state::DosState;
using host::dos_state::Fail;
using host::dos_state::OpenFile;

namespace {

bool Overlaps(const host::dos_state::HeldLock& Held, uint32_t Offset, uint32_t Length) {
  const std::uint64_t HeldEnd = std::uint64_t{Held.Offset} + Held.Length;
  const std::uint64_t End = std::uint64_t{Offset} + Length;
  return Offset < HeldEnd && Held.Offset < End;
}

// True when this process already holds a lock on an overlapping range of the same file,
// through any handle: waiting for it would never end.
bool HeldHere(DosState& State, const OpenFile& File, uint32_t Offset, uint32_t Length) {
  struct stat Wanted {};
  if (fstat(File.Descriptor, &Wanted) != 0) {
    return false;
  }
  for (const OpenFile& Other : State.Files) {
    struct stat Status {};
    if (Other.Descriptor < 0 || Other.Locks.empty() || fstat(Other.Descriptor, &Status) != 0 ||
        Status.st_dev != Wanted.st_dev || Status.st_ino != Wanted.st_ino) {
      continue;
    }
    for (const host::dos_state::HeldLock& Held : Other.Locks) {
      if (Overlaps(Held, Offset, Length)) {
        return true;
      }
    }
  }
  return false;
}

// An open-file-description lock: held per handle, released when the handle is closed.
int SetRangeLock(int Descriptor, short Type, uint32_t Offset, uint32_t Length) {
  struct flock Range {};
  Range.l_type = Type;
  Range.l_whence = SEEK_SET;
  Range.l_start = Offset;
  Range.l_len = Length;
  return fcntl(Descriptor, F_OFD_SETLK, &Range);
}

}  // namespace

uint16_t DosLock(FileHandle Handle, uint32_t Offset, uint32_t Length) {
  int Descriptor = -1;
  short Type = F_WRLCK;
  const uint16_t Refused =
      host::dos_state::OnOpenFile(Handle, [&](DosState& State, OpenFile& File) -> uint16_t {
        if (Length == 0) {
          return Fail(State, DosError::InvalidFunction);
        }
        if (HeldHere(State, File, Offset, Length)) {
          return Fail(State, DosError::LockViolation);
        }
        Descriptor = File.Descriptor;
        // The host grants an exclusive lock only on a handle open for writing; a read-only
        // handle takes a shared one, which still keeps every writer's lock out.
        Type = File.Writable ? F_WRLCK : F_RDLCK;
        return DosError::None;
      });
  if (Refused != DosError::None) {
    return Refused;
  }
  // Wait while another process holds the range, looking for a stop request between tries.
  const int Reason = host::dos_state::RetryWhileHeldElsewhere(
      [&] { return SetRangeLock(Descriptor, Type, Offset, Length); });
  auto Guard = host::dos_state::DosLockGuard();
  DosState& State = host::dos_state::State();
  if (Reason != 0) {
    return Fail(State, host::DosCodeForErrno(Reason, true));
  }
  if (OpenFile* File = host::dos_state::FindFile(State, Handle)) {
    File->Locks.push_back({Offset, Length});
  }
  return DosError::None;
}

uint16_t DosUnlock(FileHandle Handle, uint32_t Offset, uint32_t Length) {
  return host::dos_state::OnOpenFile(Handle, [&](DosState& State, OpenFile& File) -> uint16_t {
    // Only a range locked before, exactly as it was locked, can be unlocked.
    auto Held = std::find_if(File.Locks.begin(), File.Locks.end(), [&](const auto& Lock) {
      return Lock.Offset == Offset && Lock.Length == Length;
    });
    if (Held == File.Locks.end()) {
      return Fail(State, DosError::LockViolation);
    }
    if (SetRangeLock(File.Descriptor, F_UNLCK, Offset, Length) != 0) {
      return Fail(State, host::DosCodeForErrno(errno, true));
    }
    File.Locks.erase(Held);
    return DosError::None;
  });
}
