// The DOS file API over host files: handles 5 to 19, DOS error codes and the extended error,
// opens and deletes within the drive's deadline, short writes on a full disk, and region
// locks that wait for other processes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/dosfile.h"
#include "platform/host/dosapi/state.h"
#include "platform/host/pc/machine.h"

using host::dos_state::DosLockGuard;
using host::dos_state::DosState;
using host::dos_state::Fail;
using host::dos_state::OpenFile;

namespace {

std::string_view PathOf(ByteView Path) {
  return {Path.Data, Path.Length};
}

OpenFile* FindFile(DosState& State, FileHandle Handle) {
  const int Index = static_cast<int>(Handle) - host::dos_state::FirstHandle;
  if (Index < 0 || Index >= host::dos_state::MaxOpenFiles) {
    return nullptr;
  }
  OpenFile& File = State.Files[static_cast<std::size_t>(Index)];
  return File.Descriptor >= 0 ? &File : nullptr;
}

uint16_t CodeForErrno(int Errno, const std::string& HostPath) {
  return host::DosCodeForErrno(Errno,
                               Errno != ENOENT || host::dos_state::ParentFolderExists(HostPath));
}

uint16_t FailErrno(DosState& State, int Errno, const std::string& HostPath) {
  return Fail(State, CodeForErrno(Errno, HostPath));
}

bool IsCdRom(const host::DriveMapping* Drive) {
  return Drive != nullptr && Drive->Kind == host::DriveKind::CdRom;
}

// What an open on the host came to: a descriptor or a DOS error, and the file's host path.
struct HostOpen {
  int Descriptor = -1;
  uint16_t Code = DosError::None;
  std::string HostPath;
};

// Finds the file of a plan on the host and opens it. Touches only the host, never the state,
// so that it can be left behind when the drive does not answer.
HostOpen OpenOnHost(const host::dos_state::PathPlan& Plan, int Flags) {
  HostOpen Opened;
  Opened.HostPath = host::dos_state::WalkPath(Plan);
  host::host_call::WaitWhileStalled(Opened.HostPath);
  // Without waiting: a named pipe or a device behind the name would otherwise block the
  // open until some other program came to its other end.
  int Descriptor = -1;
  do {
    Descriptor = open(Opened.HostPath.c_str(), Flags | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (Descriptor < 0 && errno == EINTR);
  if (Descriptor < 0) {
    // ENXIO: a pipe without a reader, or a socket or device: no file either way.
    Opened.Code = errno == ENXIO ? DosError::AccessDenied : CodeForErrno(errno, Opened.HostPath);
    return Opened;
  }
  struct stat Status {};
  if (fstat(Descriptor, &Status) != 0 || !S_ISREG(Status.st_mode) ||
      fcntl(Descriptor, F_SETFL, fcntl(Descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(Descriptor);
    Opened.Code = DosError::AccessDenied;  // a folder, pipe or device is no file
    return Opened;
  }
  Opened.Descriptor = Descriptor;
  return Opened;
}

// Opens or creates a host file behind a DOS path and gives it a handle.
uint16_t OpenHostFile(ByteView Path, int Flags, bool Writable, FileHandle& Handle) {
  auto Guard = DosLockGuard();
  DosState& State = host::dos_state::State();
  const host::dos_state::PathPlan Plan = host::dos_state::PlanPath(State, PathOf(Path));
  if (Plan.Error != DosError::None) {
    return Fail(State, Plan.Error);
  }
  if (Writable && IsCdRom(Plan.Drive)) {
    return Fail(State, DosError::AccessDenied);  // a CD-ROM is read-only
  }
  auto Free = std::find_if(State.Files.begin(), State.Files.end(),
                           [](const OpenFile& File) { return File.Descriptor < 0; });
  if (Free == State.Files.end()) {
    return Fail(State, DosError::TooManyOpenFiles);
  }
  HostOpen Opened;
  const uint16_t Reached = host::dos_state::CallOnDrive<HostOpen>(
      State, Plan.Drive, {}, [Plan, Flags] { return OpenOnHost(Plan, Flags); }, Opened,
      [](HostOpen& Late) {
        if (Late.Descriptor >= 0) {
          close(Late.Descriptor);
        }
      });
  if (Reached != DosError::None || Opened.Code != DosError::None) {
    return Fail(State, Reached != DosError::None ? Reached : Opened.Code);
  }
  *Free = OpenFile{Opened.Descriptor, Opened.HostPath, Writable, {}};
  Handle = static_cast<FileHandle>(host::dos_state::FirstHandle + (Free - State.Files.begin()));
  return DosError::None;
}

// How many of Count bytes a write may put down under an injected full disk: all that only
// overwrite the file, and what is left of the fault's allowance of new bytes.
std::size_t WritableBytes(DosState& State, const OpenFile& File, std::size_t Count) {
  if (!State.Fault || !File.HostPath.ends_with(State.Fault->NameSuffix)) {
    return Count;
  }
  struct stat Status {};
  const off_t Position = lseek(File.Descriptor, 0, SEEK_CUR);
  if (Position < 0 || fstat(File.Descriptor, &Status) != 0) {
    return Count;
  }
  const std::size_t Overwrite =
      Position < Status.st_size ? std::min<std::size_t>(Count, Status.st_size - Position) : 0;
  const std::size_t Added = std::min<std::uint64_t>(Count - Overwrite, State.Fault->Remaining);
  State.Fault->Remaining -= Added;
  return Overwrite + Added;
}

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

// Runs Work(State, File) on the open file of a handle, holding the DOS lock; a handle that
// is not open fails with invalid handle.
template <typename Work>
uint16_t OnOpenFile(FileHandle Handle, Work&& Body) {
  auto Guard = DosLockGuard();
  DosState& State = host::dos_state::State();
  OpenFile* File = FindFile(State, Handle);
  if (File == nullptr) {
    return Fail(State, DosError::InvalidHandle);
  }
  return Body(State, *File);
}

// A file that a run as root has just made (the message base makes its files new) gets the
// owner and group of its folder, so that the board's own user can still write it later.
// False when it stays root's (not root, or the host refused): the posting goes on either way.
bool GiveToFolderOwner(FileHandle Handle) {
  if (geteuid() != 0) {
    return false;
  }
  auto Guard = DosLockGuard();
  const OpenFile* File = FindFile(host::dos_state::State(), Handle);
  const std::size_t Slash = File == nullptr ? std::string::npos : File->HostPath.rfind('/');
  if (Slash == std::string::npos) {
    return false;
  }
  const std::string Folder = Slash == 0 ? "/" : File->HostPath.substr(0, Slash);
  struct stat Owner {};
  return stat(Folder.c_str(), &Owner) == 0 &&
         fchown(File->Descriptor, Owner.st_uid, Owner.st_gid) == 0;
}

}  // namespace

uint16_t DosOpen(ByteView Path, OpenAccess Access, FileHandle& Handle) {
  switch (Access) {
    case OpenAccess::Read:
      return OpenHostFile(Path, O_RDONLY, false, Handle);
    case OpenAccess::Write:
      return OpenHostFile(Path, O_WRONLY, true, Handle);
    case OpenAccess::ReadWrite:
      return OpenHostFile(Path, O_RDWR, true, Handle);
  }
  auto Guard = DosLockGuard();
  return Fail(host::dos_state::State(), DosError::InvalidFunction);
}

uint16_t DosCreate(ByteView Path, FileHandle& Handle) {
  return OpenHostFile(Path, O_RDWR | O_CREAT | O_TRUNC, true, Handle);
}

uint16_t DosCreateNew(ByteView Path, FileHandle& Handle) {
  const uint16_t Code = OpenHostFile(Path, O_RDWR | O_CREAT | O_EXCL, true, Handle);
  if (Code == DosError::None) {
    GiveToFolderOwner(Handle);
  }
  return Code;
}

uint16_t DosRead(FileHandle Handle, void* Buffer, uint16_t Count, uint16_t& Done) {
  Done = 0;
  return OnOpenFile(Handle, [&](DosState& State, OpenFile& File) -> uint16_t {
    auto* Bytes = static_cast<char*>(Buffer);
    while (Done < Count) {
      const ssize_t Got = read(File.Descriptor, Bytes + Done, Count - Done);
      if (Got < 0 && errno == EINTR) {
        continue;
      }
      if (Got < 0) {
        return FailErrno(State, errno, File.HostPath);
      }
      if (Got == 0) {
        break;
      }
      Done = static_cast<uint16_t>(Done + Got);
    }
    return DosError::None;
  });
}

uint16_t DosWrite(FileHandle Handle, const void* Buffer, uint16_t Count, uint16_t& Done) {
  Done = 0;
  return OnOpenFile(Handle, [&](DosState& State, OpenFile& File) -> uint16_t {
    if (!File.Writable) {
      return Fail(State, DosError::AccessDenied);
    }
    const std::size_t Allowed = WritableBytes(State, File, Count);
    const auto* Bytes = static_cast<const char*>(Buffer);
    while (Done < Allowed) {
      const ssize_t Put = write(File.Descriptor, Bytes + Done, Allowed - Done);
      if (Put < 0 && errno == EINTR) {
        continue;
      }
      if (Put < 0 && host::DosCodeForErrno(errno, true) == DosError::DiskFull) {
        break;  // a full disk gives a short write, as on DOS
      }
      if (Put < 0) {
        return FailErrno(State, errno, File.HostPath);
      }
      Done = static_cast<uint16_t>(Done + Put);
    }
    return DosError::None;
  });
}

uint16_t DosSeek(FileHandle Handle, int32_t Offset, SeekOrigin Origin, uint32_t& Position) {
  return OnOpenFile(Handle, [&](DosState& State, OpenFile& File) -> uint16_t {
    const int Whence = Origin == SeekOrigin::Start     ? SEEK_SET
                       : Origin == SeekOrigin::Current ? SEEK_CUR
                                                       : SEEK_END;
    const off_t Moved = lseek(File.Descriptor, Offset, Whence);
    if (Moved < 0) {
      return FailErrno(State, errno, File.HostPath);
    }
    if (Moved > off_t{UINT32_MAX}) {
      return Fail(State, DosError::GeneralFailure);  // beyond what a DOS file position holds
    }
    Position = static_cast<uint32_t>(Moved);
    return DosError::None;
  });
}

uint16_t DosTruncate(FileHandle Handle) {
  return OnOpenFile(Handle, [&](DosState& State, OpenFile& File) -> uint16_t {
    if (!File.Writable) {
      return Fail(State, DosError::AccessDenied);
    }
    const off_t Position = lseek(File.Descriptor, 0, SEEK_CUR);
    if (Position < 0 || ftruncate(File.Descriptor, Position) != 0) {
      return FailErrno(State, errno, File.HostPath);
    }
    return DosError::None;
  });
}

uint16_t DosCommit(FileHandle Handle) {
  return OnOpenFile(Handle, [&](DosState& State, OpenFile& File) -> uint16_t {
    // A file system that cannot sync (EINVAL, EROFS) has nothing to write out.
    if (fsync(File.Descriptor) != 0 && errno != EINVAL && errno != EROFS) {
      return FailErrno(State, errno, File.HostPath);
    }
    return DosError::None;
  });
}

uint16_t DosClose(FileHandle Handle) {
  return OnOpenFile(Handle, [&](DosState& State, OpenFile& File) -> uint16_t {
    const int Descriptor = File.Descriptor;
    const std::string HostPath = File.HostPath;
    File = OpenFile{};
    // Closing also releases the handle's locks. The descriptor is gone even when close fails.
    if (close(Descriptor) != 0 && errno != EINTR) {
      return FailErrno(State, errno, HostPath);
    }
    return DosError::None;
  });
}

uint16_t DosDelete(ByteView Path) {
  auto Guard = DosLockGuard();
  DosState& State = host::dos_state::State();
  const host::dos_state::PathPlan Plan = host::dos_state::PlanPath(State, PathOf(Path));
  if (Plan.Error != DosError::None) {
    return Fail(State, Plan.Error);
  }
  if (IsCdRom(Plan.Drive)) {
    return Fail(State, DosError::AccessDenied);
  }
  uint16_t Code = DosError::None;
  const uint16_t Reached = host::dos_state::CallOnDrive<uint16_t>(
      State, Plan.Drive, {},
      [Plan]() -> uint16_t {
        const std::string HostPath = host::dos_state::WalkPath(Plan);
        host::host_call::WaitWhileStalled(HostPath);
        struct stat Status {};
        if (lstat(HostPath.c_str(), &Status) == 0 && S_ISDIR(Status.st_mode)) {
          return DosError::AccessDenied;  // folders are not deleted as files
        }
        return unlink(HostPath.c_str()) != 0 ? CodeForErrno(errno, HostPath) : DosError::None;
      },
      Code);
  if (Reached != DosError::None || Code != DosError::None) {
    return Fail(State, Reached != DosError::None ? Reached : Code);
  }
  return DosError::None;
}

uint16_t DosLock(FileHandle Handle, uint32_t Offset, uint32_t Length) {
  int Descriptor = -1;
  short Type = F_WRLCK;
  const uint16_t Refused = OnOpenFile(Handle, [&](DosState& State, OpenFile& File) -> uint16_t {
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
  auto Pause = std::chrono::microseconds(200);
  while (SetRangeLock(Descriptor, Type, Offset, Length) != 0) {
    const int Reason = errno;
    if (Reason != EAGAIN && Reason != EACCES && Reason != EINTR) {
      auto Guard = DosLockGuard();
      return FailErrno(host::dos_state::State(), Reason, {});
    }
    if (const int Signal = host::StopRequested()) {
      throw host::Interrupted{Signal};
    }
    std::this_thread::sleep_for(Pause);
    Pause = std::min<std::chrono::microseconds>(Pause * 2, std::chrono::milliseconds(20));
  }
  auto Guard = DosLockGuard();
  if (OpenFile* File = FindFile(host::dos_state::State(), Handle)) {
    File->Locks.push_back({Offset, Length});
  }
  return DosError::None;
}

uint16_t DosUnlock(FileHandle Handle, uint32_t Offset, uint32_t Length) {
  return OnOpenFile(Handle, [&](DosState& State, OpenFile& File) -> uint16_t {
    // Only a range locked before, exactly as it was locked, can be unlocked.
    auto Held = std::find_if(File.Locks.begin(), File.Locks.end(), [&](const auto& Lock) {
      return Lock.Offset == Offset && Lock.Length == Length;
    });
    if (Held == File.Locks.end()) {
      return Fail(State, DosError::LockViolation);
    }
    if (SetRangeLock(File.Descriptor, F_UNLCK, Offset, Length) != 0) {
      return FailErrno(State, errno, File.HostPath);
    }
    File.Locks.erase(Held);
    return DosError::None;
  });
}
