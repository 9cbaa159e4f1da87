// Region locks of the DOS file API: open-file-description locks on the host file, held per
// handle, that wait while another process holds the range, at most the drive's deadline.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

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
  for (const OpenFile& Other : State.Files) {
    if (Other.Descriptor < 0 || Other.Locks.empty() || Other.Device != File.Device ||
        Other.Inode != File.Inode) {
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

// Closes a descriptor when it goes out of scope.
struct ClosedAtEnd {
  int Descriptor;
  ~ClosedAtEnd() { close(Descriptor); }
};

}  // namespace

std::uint16_t host::dos_state::WaitForLock(const DriveMapping* Drive, int Own,
                                           const std::string& Path,
                                           const std::function<int(int)>& Take, bool& HeldLong) {
  const ClosedAtEnd Owned{Own};
  HeldLong = false;
  std::chrono::milliseconds Patience{};
  {
    auto Guard = DosLockGuard();
    Patience = State().Options.DriveDeadline;
  }
  HostCallEnd End = HostCallEnd::Answered;
  const int Reason = RetryWhileHeldElsewhere(Patience, [&]() -> int {
    const int Try = fcntl(Own, F_DUPFD_CLOEXEC, 0);
    if (Try < 0) {
      return errno;
    }
    int Got = 0;
    End = CallWithDeadline<int>(
        Path, Patience,
        [Try, Take] {
          const int Taken = Take(Try);
          close(Try);
          return Taken;
        },
        Got);
    return End == HostCallEnd::Answered ? Got : ETIMEDOUT;
  });
  auto Guard = DosLockGuard();
  DosState& Dos = State();
  if (End != HostCallEnd::Answered) {
    return Fail(Dos, EndOfCallIn(Dos, Drive, FolderOf(Path), End));
  }
  if (Reason == 0) {
    return DosError::None;
  }
  HeldLong = HeldElsewhere(Reason);
  return Fail(Dos, HeldLong ? DosError::LockViolation : DosCodeForErrno(Reason, true));
}

uint16_t DosLock(FileHandle Handle, uint32_t Offset, uint32_t Length) {
  int Own = -1;
  short Type = F_WRLCK;
  const host::DriveMapping* Drive = nullptr;
  std::string Path;
  const uint16_t Refused =
      host::dos_state::OnOpenFile(Handle, [&](DosState& State, OpenFile& File) -> uint16_t {
        if (Length == 0) {
          return Fail(State, DosError::InvalidFunction);
        }
        if (HeldHere(State, File, Offset, Length)) {
          return Fail(State, DosError::LockViolation);
        }
        if (host::dos_state::Unreachable(State, File)) {
          return Fail(State, DosError::DriveNotReady);
        }
        Own = fcntl(File.Descriptor, F_DUPFD_CLOEXEC, 0);
        if (Own < 0) {
          return Fail(State, host::DosCodeForErrno(errno, true));
        }
        Drive = File.Drive;
        Path = File.HostPath;
        // The host grants an exclusive lock only on a handle open for writing; a read-only
        // handle takes a shared one, which still keeps every writer's lock out.
        Type = File.Writable ? F_WRLCK : F_RDLCK;
        return DosError::None;
      });
  if (Refused != DosError::None) {
    return Refused;
  }
  // Wait while another process holds the range, looking for a stop request between tries.
  bool HeldLong = false;
  const uint16_t Code = host::dos_state::WaitForLock(
      Drive, Own, Path,
      [Type, Offset, Length](int Descriptor) {
        return host::dos_state::RetryInterrupted(
                   [&] { return SetRangeLock(Descriptor, Type, Offset, Length); }) == 0
                   ? 0
                   : errno;
      },
      HeldLong);
  auto Guard = host::dos_state::DosLockGuard();
  DosState& State = host::dos_state::State();
  if (HeldLong) {
    State.LockHeldElsewhere = Path;
  }
  if (Code != DosError::None) {
    return Code;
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
    int Reason = 0;
    const uint16_t Reached = host::dos_state::CallOnFile<int>(
        State, File,
        [Offset, Length](int Descriptor) {
          return SetRangeLock(Descriptor, F_UNLCK, Offset, Length) == 0 ? 0 : errno;
        },
        Reason);
    if (Reached != DosError::None || Reason != 0) {
      return Fail(State, Reached != DosError::None ? Reached : host::DosCodeForErrno(Reason, true));
    }
    File.Locks.erase(Held);
    return DosError::None;
  });
}
