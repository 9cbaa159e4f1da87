// The DOS file API over host files: handles 5 to 19, DOS error codes and the extended error,
// every call that asks a file system made within the drive's deadline, short writes on a
// full disk, new files that never go through a link, and commits, deletes and renames that
// make the folder durable too.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "platform/dosfile.h"
#include "platform/host/dosapi/deadline.h"
#include "platform/host/dosapi/state.h"

using host::dos_state::DosLockGuard;
using host::dos_state::DosState;
using host::dos_state::Fail;
using host::dos_state::FileStep;
using host::dos_state::OpenFile;
using host::dos_state::ResolvedPath;

namespace {

std::string_view PathOf(ByteView Path) {
  return {Path.Data, Path.Length};
}

// The DOS error of a failed call on a name (this may look at the host, not at the state).
uint16_t CodeForErrno(int Errno, int Base, const std::string& AtPath) {
  const bool FolderExists = Errno != ENOENT || host::dos_state::ParentFolderExists(Base, AtPath);
  return host::DosCodeForErrno(Errno, FolderExists);
}

// An error of a call on an open descriptor, whose folder is there.
uint16_t FailErrno(DosState& State, int Errno) {
  return Fail(State, host::DosCodeForErrno(Errno, true));
}

bool IsCdRom(const host::DriveMapping* Drive) {
  return Drive != nullptr && Drive->Kind == host::DriveKind::CdRom;
}

// How a name is opened: as it is, made afresh (emptied, or replacing a link), or made new.
enum class Making { Nothing, Afresh, New };

// Never through a link in the file's own place, never a terminal that could become the
// run's own, and never waiting at a pipe or device: what is opened is then checked to be a
// regular file before a byte of it is read or written.
constexpr int NoWait = O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY;

// Makes the file afresh, never through a link: an existing regular file with one name is
// emptied in place; a symbolic link, or a file with further names, is removed and a new file
// made in its place. O_EXCL and O_NOFOLLOW see to it that a link put there meanwhile is
// never followed. Gives the descriptor, or -1 with errno set.
int MakeAfresh(int Base, const char* Name) {
  constexpr int Attempts = 3;
  for (int Attempt = 0; Attempt < Attempts; ++Attempt) {
    int Descriptor = openat(Base, Name, O_RDWR | O_CREAT | O_EXCL | NoWait, 0666);
    if (Descriptor >= 0 || errno != EEXIST) {
      return Descriptor;
    }
    Descriptor = openat(Base, Name, O_RDWR | NoWait);
    if (Descriptor >= 0) {
      struct stat Status {};
      if (fstat(Descriptor, &Status) != 0 || !S_ISREG(Status.st_mode) || Status.st_nlink == 1) {
        // Emptied here; what is no regular file is refused by the caller.
        if (S_ISREG(Status.st_mode) && ftruncate(Descriptor, 0) != 0) {
          const int Reason = errno;
          close(Descriptor);
          errno = Reason;
          return -1;
        }
        return Descriptor;
      }
      close(Descriptor);
    } else if (errno == ENOENT) {
      continue;  // gone again meanwhile
    } else if (errno != ELOOP) {
      return -1;
    }
    if (unlinkat(Base, Name, 0) != 0 && errno != ENOENT) {
      return -1;
    }
  }
  errno = EEXIST;
  return -1;
}

int OpenDescriptor(const host::dos_state::NamePlace& Place, int Flags, Making Make) {
  if (Place.Error != 0) {
    errno = Place.Error;
    return -1;
  }
  const char* Name = Place.AtPath.c_str();
  return host::dos_state::RetryInterrupted([&] {
    switch (Make) {
      case Making::Nothing:
        return openat(Place.Base, Name, Flags | NoWait);
      case Making::Afresh:
        return MakeAfresh(Place.Base, Name);
      case Making::New:
        break;
    }
    return openat(Place.Base, Name, O_RDWR | O_CREAT | O_EXCL | NoWait, 0666);
  });
}

// What an open on the host came to: a descriptor or a DOS error, and where the file is.
struct HostOpen {
  int Descriptor = -1;
  uint16_t Code = DosError::None;
  ResolvedPath Found;
  dev_t Device = 0;
  ino_t Inode = 0;
};

// Finds the file of a plan on the host and opens it. Touches only the host, never the state,
// so that it can be left behind when the drive does not answer.
HostOpen OpenOnHost(const host::dos_state::PathPlan& Plan, int Flags, Making Make) {
  HostOpen Opened;
  Opened.Found = host::dos_state::WalkPath(Plan);
  host::host_call::WaitWhileStalled(Opened.Found.HostPath);
  // Without waiting: a named pipe or a device behind the name would otherwise block the
  // open until some other program came to its other end.
  const int Descriptor = OpenDescriptor(host::dos_state::NamePlace(Opened.Found), Flags, Make);
  if (Descriptor < 0) {
    // ELOOP: a link in the file's place; ENXIO, ENODEV: a pipe without a reader, a socket
    // or a device. No file, either way.
    const bool NoFile = errno == ELOOP || errno == ENXIO || errno == ENODEV;
    Opened.Code = NoFile ? DosError::AccessDenied
                         : CodeForErrno(errno, Opened.Found.Base, Opened.Found.AtPath);
    return Opened;
  }
  struct stat Status {};
  // A file opened to be written that has a second name may be another one's: not written.
  const bool ToWrite = Make == Making::Nothing && (Flags & O_ACCMODE) != O_RDONLY;
  if (fstat(Descriptor, &Status) != 0 || !S_ISREG(Status.st_mode) ||
      (ToWrite && Status.st_nlink != 1) ||
      fcntl(Descriptor, F_SETFL, fcntl(Descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(Descriptor);
    Opened.Code = DosError::AccessDenied;  // a folder, pipe, device or link is no file here
    return Opened;
  }
  Opened.Descriptor = Descriptor;
  Opened.Device = Status.st_dev;
  Opened.Inode = Status.st_ino;
  return Opened;
}

// Opens or creates a host file behind a DOS path and gives it a handle.
uint16_t OpenHostFile(ByteView Path, int Flags, Making Make, FileHandle& Handle) {
  auto Guard = DosLockGuard();
  DosState& State = host::dos_state::State();
  const host::dos_state::PathPlan Plan = host::dos_state::PlanPath(State, PathOf(Path));
  if (Plan.Error != DosError::None) {
    return Fail(State, Plan.Error);
  }
  const bool Writable = Make != Making::Nothing || (Flags & O_ACCMODE) != O_RDONLY;
  if (Writable && IsCdRom(Plan.Drive)) {
    return Fail(State, DosError::AccessDenied);  // a CD-ROM is read-only
  }
  auto Free = std::find_if(State.Files.begin(), State.Files.end(),
                           [](const OpenFile& File) { return File.Descriptor < 0; });
  if (Free == State.Files.end()) {
    return Fail(State, DosError::TooManyOpenFiles);
  }
  if (Make != Making::Nothing) {
    bool Torn = false;
    if (const uint16_t Failed = host::dos_state::TakeFileStep(State, FileStep::Create, Torn)) {
      return Failed;
    }
  }
  HostOpen Opened;
  const host::HostCallEnd End = host::CallWithDeadline<HostOpen>(
      {}, State.Options.DriveDeadline,
      [Plan, Flags, Make] { return OpenOnHost(Plan, Flags, Make); }, Opened,
      [](HostOpen& Late) {
        if (Late.Descriptor >= 0) {
          close(Late.Descriptor);
        }
      });
  const uint16_t Reached = host::dos_state::EndOfCallIn(
      State, Plan.Drive, host::dos_state::FolderOf(host::dos_state::WrittenHostPath(Plan)), End);
  if (Reached != DosError::None || Opened.Code != DosError::None) {
    return Fail(State, Reached != DosError::None ? Reached : Opened.Code);
  }
  *Free = OpenFile{Opened.Descriptor, Opened.Found.HostPath,
                   Opened.Found.Base, Opened.Found.AtPath,
                   Writable,          {},
                   Plan.Drive,        Opened.Device,
                   Opened.Inode,      {}};
  Handle = static_cast<FileHandle>(host::dos_state::FirstHandle + (Free - State.Files.begin()));
  return DosError::None;
}

// A file that a run as root has just made (the message base makes its files new) gets the
// owner and group of its folder, so that the board's own user can still write it later.
// False when it stays root's (not root, or the host refused): the posting goes on either way.
bool GiveToFolderOwner(FileHandle Handle) {
  if (geteuid() != 0) {
    return false;
  }
  auto Guard = DosLockGuard();
  DosState& State = host::dos_state::State();
  const OpenFile* File = host::dos_state::FindFile(State, Handle);
  const std::string Folder =
      File == nullptr ? std::string() : host::dos_state::FolderOf(File->HostPath);
  if (Folder.empty()) {
    return false;
  }
  bool Given = false;
  return host::dos_state::CallOnFile<bool>(
             State, *File,
             [Folder](int Descriptor) {
               struct stat Owner {};
               return stat(Folder.c_str(), &Owner) == 0 &&
                      fchown(Descriptor, Owner.st_uid, Owner.st_gid) == 0;
             },
             Given) == DosError::None &&
         Given;
}

// What a read or write on the host came to: 0 or an errno, and the count of bytes moved.
struct Transfer {
  int Errno = 0;
  std::size_t Count = 0;
};

// The most that one read on the host takes ahead of the program. A file read from start to
// end is taken in reads that grow fourfold up to this, so that a large one (a node list of
// 40 MB) costs some fifteen host calls rather than one per buffer; a read after a move takes
// only what was asked for.
constexpr std::size_t ReadAheadBytes = std::size_t{4} << 20;
constexpr std::size_t ReadAheadGrowth = 4;

// Puts the file's position back where the program's is and forgets what was read ahead;
// gives 0 or an errno. A move from the current position never asks the file system.
int SettleReadAhead(OpenFile& File) {
  const std::size_t Unread = File.AheadLength - File.AheadNext;
  File.AheadLength = 0;
  File.AheadNext = 0;
  File.ReadRun = 0;
  if (Unread == 0) {
    return 0;
  }
  return lseek(File.Descriptor, -static_cast<off_t>(Unread), SEEK_CUR) < 0 ? errno : 0;
}

}  // namespace

host::dos_state::OpenFile* host::dos_state::FindFile(DosState& State, FileHandle Handle) {
  const int Index = static_cast<int>(Handle) - FirstHandle;
  if (Index < 0 || Index >= MaxOpenFiles) {
    return nullptr;
  }
  OpenFile& File = State.Files[static_cast<std::size_t>(Index)];
  return File.Descriptor >= 0 ? &File : nullptr;
}

uint16_t DosOpen(ByteView Path, OpenAccess Access, FileHandle& Handle) {
  switch (Access) {
    case OpenAccess::Read:
      return OpenHostFile(Path, O_RDONLY, Making::Nothing, Handle);
    case OpenAccess::Write:
      return OpenHostFile(Path, O_WRONLY, Making::Nothing, Handle);
    case OpenAccess::ReadWrite:
      return OpenHostFile(Path, O_RDWR, Making::Nothing, Handle);
  }
  auto Guard = DosLockGuard();
  return Fail(host::dos_state::State(), DosError::InvalidFunction);
}

uint16_t DosCreate(ByteView Path, FileHandle& Handle) {
  return OpenHostFile(Path, O_RDWR, Making::Afresh, Handle);
}

uint16_t DosCreateNew(ByteView Path, FileHandle& Handle) {
  const uint16_t Code = OpenHostFile(Path, O_RDWR, Making::New, Handle);
  if (Code == DosError::None) {
    GiveToFolderOwner(Handle);
  }
  return Code;
}

uint16_t DosRead(FileHandle Handle, void* Buffer, uint16_t Count, uint16_t& Done) {
  Done = 0;
  return host::dos_state::OnOpenFile(Handle, [&](DosState& State, OpenFile& File) -> uint16_t {
    auto* Out = static_cast<char*>(Buffer);
    const std::size_t Kept = std::min<std::size_t>(Count, File.AheadLength - File.AheadNext);
    if (Kept > 0) {
      std::copy_n(File.Ahead.get() + File.AheadNext, Kept, Out);
      File.AheadNext += Kept;
    }
    if (Kept == Count) {
      File.ReadRun += Kept;
      Done = Count;
      return DosError::None;
    }
    // The rest in one call on the host, and more, by how much was read in a row before.
    const std::size_t Wanted = std::max<std::size_t>(
        Count - Kept, std::min((File.ReadRun + Kept) * ReadAheadGrowth, ReadAheadBytes));
    if (Wanted > File.AheadCapacity || File.Ahead.use_count() > 1) {
      // A buffer that a call left behind may still fill is never taken again.
      File.Ahead.reset(new char[Wanted]);
      File.AheadCapacity = Wanted;
    }
    Transfer Read;
    const uint16_t Reached = host::dos_state::CallOnFile<Transfer>(
        State, File,
        [Into = File.Ahead, Wanted](int Descriptor) mutable {
          Transfer Got;
          while (Got.Count < Wanted) {
            const ssize_t Part = host::dos_state::RetryInterrupted(
                [&] { return read(Descriptor, Into.get() + Got.Count, Wanted - Got.Count); });
            if (Part <= 0) {
              Got.Errno = Part < 0 ? errno : 0;
              break;
            }
            Got.Count += static_cast<std::size_t>(Part);
          }
          Into.reset();  // the buffer is the file's again once the call has answered
          return Got;
        },
        Read);
    File.AheadLength = 0;
    File.AheadNext = 0;
    if (Reached != DosError::None) {
      return Fail(State, Reached);
    }
    if (Read.Errno != 0) {
      return FailErrno(State, Read.Errno);
    }
    const std::size_t Taken = std::min(Count - Kept, Read.Count);
    std::copy_n(File.Ahead.get(), Taken, Out + Kept);
    File.AheadLength = Read.Count;
    File.AheadNext = Taken;
    File.ReadRun += Kept + Taken;
    Done = static_cast<uint16_t>(Kept + Taken);
    return DosError::None;
  });
}

uint16_t DosWrite(FileHandle Handle, const void* Buffer, uint16_t Count, uint16_t& Done) {
  Done = 0;
  return host::dos_state::OnOpenFile(Handle, [&](DosState& State, OpenFile& File) -> uint16_t {
    if (!File.Writable) {
      return Fail(State, DosError::AccessDenied);
    }
    bool Torn = false;
    if (const uint16_t Failed = host::dos_state::TakeFileStep(State, FileStep::Write, Torn)) {
      return Failed;
    }
    if (const int Reason = SettleReadAhead(File)) {
      return FailErrno(State, Reason);
    }
    const std::size_t Allowed =
        Torn ? Count / 2 : host::dos_state::WritableBytes(State, File, Count);
    Transfer Written;
    const uint16_t Reached = host::dos_state::CallOnFile<Transfer>(
        State, File,
        [Bytes = std::string(static_cast<const char*>(Buffer), Allowed)](int Descriptor) {
          Transfer Put;
          while (Put.Count < Bytes.size()) {
            const ssize_t Part = host::dos_state::RetryInterrupted([&] {
              return write(Descriptor, Bytes.data() + Put.Count, Bytes.size() - Put.Count);
            });
            if (Part < 0) {
              Put.Errno = errno;
              break;
            }
            Put.Count += static_cast<std::size_t>(Part);
          }
          return Put;
        },
        Written);
    if (Reached != DosError::None) {
      return Fail(State, Reached);
    }
    Done = static_cast<uint16_t>(Written.Count);
    // A full disk gives a short write, as on DOS.
    if (Written.Errno != 0 && host::DosCodeForErrno(Written.Errno, true) != DosError::DiskFull) {
      return FailErrno(State, Written.Errno);
    }
    if (Torn) {
      host::dos_state::EndProcessNow();
    }
    return DosError::None;
  });
}

uint16_t DosSeek(FileHandle Handle, int32_t Offset, SeekOrigin Origin, uint32_t& Position) {
  return host::dos_state::OnOpenFile(Handle, [&](DosState& State, OpenFile& File) -> uint16_t {
    const int Whence = Origin == SeekOrigin::Start     ? SEEK_SET
                       : Origin == SeekOrigin::Current ? SEEK_CUR
                                                       : SEEK_END;
    if (const int Reason = SettleReadAhead(File)) {
      return FailErrno(State, Reason);
    }
    // Only the end of a file asks its file system (for its length); the other two stay here.
    off_t Moved = -1;
    int Reason = 0;
    if (Whence == SEEK_END) {
      const uint16_t Reached = host::dos_state::CallOnFile<int>(
          State, File,
          [Offset](int Descriptor) { return lseek(Descriptor, Offset, SEEK_END) < 0 ? errno : 0; },
          Reason);
      if (Reached != DosError::None) {
        return Fail(State, Reached);
      }
      // The duplicate shares the file position, which the call has moved.
      Moved = Reason == 0 ? lseek(File.Descriptor, 0, SEEK_CUR) : -1;
    } else {
      Moved = lseek(File.Descriptor, Offset, Whence);
      Reason = errno;
    }
    if (Moved < 0) {
      return FailErrno(State, Reason != 0 ? Reason : errno);
    }
    if (Moved > off_t{UINT32_MAX}) {
      return Fail(State, DosError::GeneralFailure);  // beyond what a DOS file position holds
    }
    Position = static_cast<uint32_t>(Moved);
    return DosError::None;
  });
}

uint16_t DosTruncate(FileHandle Handle) {
  return host::dos_state::OnOpenFile(Handle, [&](DosState& State, OpenFile& File) -> uint16_t {
    if (!File.Writable) {
      return Fail(State, DosError::AccessDenied);
    }
    bool Torn = false;
    if (const uint16_t Failed = host::dos_state::TakeFileStep(State, FileStep::Truncate, Torn)) {
      return Failed;
    }
    if (const int Reason = SettleReadAhead(File)) {
      return FailErrno(State, Reason);
    }
    const off_t Position = lseek(File.Descriptor, 0, SEEK_CUR);
    if (Position < 0) {
      return FailErrno(State, errno);
    }
    int Reason = 0;
    const uint16_t Reached = host::dos_state::CallOnFile<int>(
        State, File,
        [Position](int Descriptor) {
          return host::dos_state::RetryInterrupted(
                     [&] { return ftruncate(Descriptor, Position); }) == 0
                     ? 0
                     : errno;
        },
        Reason);
    if (Reached != DosError::None) {
      return Fail(State, Reached);
    }
    return Reason == 0 ? DosError::None : FailErrno(State, Reason);
  });
}

uint16_t DosCommit(FileHandle Handle) {
  return host::dos_state::OnOpenFile(Handle, [&](DosState& State, OpenFile& File) -> uint16_t {
    bool Torn = false;
    if (const uint16_t Failed = host::dos_state::TakeFileStep(State, FileStep::Commit, Torn)) {
      return Failed;
    }
    if (host::dos_state::Unreachable(State, File)) {
      return Fail(State, DosError::DriveNotReady);
    }
    // The call keeps its own descriptor of the working folder that a relative name starts in.
    const int Base = File.Base == AT_FDCWD ? AT_FDCWD : fcntl(File.Base, F_DUPFD_CLOEXEC, 0);
    if (Base < 0 && File.Base != AT_FDCWD) {
      return FailErrno(State, errno);
    }
    int Reason = 0;
    const uint16_t Reached = host::dos_state::CallOnFile<int>(
        State, File,
        [Base, AtPath = File.AtPath](int Descriptor) {
          // A file system that cannot sync (EINVAL, EROFS) has nothing to write out. The
          // folder goes too, so that a file made new is found after a crash.
          int Failed =
              host::dos_state::RetryInterrupted([&] { return fsync(Descriptor); }) == 0 ? 0 : errno;
          if (Failed == EINVAL || Failed == EROFS) {
            Failed = 0;
          }
          if (Failed == 0) {
            Failed = host::dos_state::SyncParentFolder(Base, AtPath);
          }
          if (Base != AT_FDCWD) {
            close(Base);
          }
          return Failed;
        },
        Reason);
    if (Reached != DosError::None) {
      return Fail(State, Reached);
    }
    return Reason == 0 ? DosError::None : FailErrno(State, Reason);
  });
}

uint16_t DosClose(FileHandle Handle) {
  return host::dos_state::OnOpenFile(Handle, [&](DosState& State, OpenFile& File) -> uint16_t {
    const OpenFile Closing = std::exchange(File, OpenFile{});
    // Closing also releases the handle's locks. The descriptor is gone even when close fails
    // (and it is never closed twice); on a drive that has stopped answering it is closed
    // where that may wait, without waiting for it.
    const int Descriptor = Closing.Descriptor;
    // A file only read has nothing that its close could fail to write: it is not waited for.
    if (host::dos_state::Unreachable(State, Closing) || !Closing.Writable) {
      host::StartHostCall<int>(Closing.HostPath, [Descriptor] { return close(Descriptor); });
      return DosError::None;
    }
    int Reason = 0;
    const uint16_t Reached = host::dos_state::EndOfCallIn(
        State, Closing.Drive, host::dos_state::FolderOf(Closing.HostPath),
        host::CallWithDeadline<int>(
            Closing.HostPath, State.Options.DriveDeadline,
            [Descriptor] { return close(Descriptor) != 0 && errno != EINTR ? errno : 0; }, Reason));
    if (Reached != DosError::None) {
      return Fail(State, Reached);
    }
    return Reason == 0 ? DosError::None : FailErrno(State, Reason);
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
  bool Torn = false;
  if (const uint16_t Failed = host::dos_state::TakeFileStep(State, FileStep::Delete, Torn)) {
    return Failed;
  }
  uint16_t Code = DosError::None;
  const uint16_t Reached = host::dos_state::CallOnDrive<uint16_t>(
      State, Plan.Drive, {},
      [Plan]() -> uint16_t {
        const ResolvedPath Found = host::dos_state::WalkPath(Plan);
        host::host_call::WaitWhileStalled(Found.HostPath);
        const host::dos_state::NamePlace Place(Found);
        if (Place.Error != 0) {
          return Place.Error == ELOOP ? DosError::AccessDenied
                                      : CodeForErrno(Place.Error, Found.Base, Found.AtPath);
        }
        const char* Name = Place.AtPath.c_str();
        struct stat Status {};
        if (fstatat(Place.Base, Name, &Status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(Status.st_mode)) {
          return DosError::AccessDenied;  // folders are not deleted as files
        }
        if (unlinkat(Place.Base, Name, 0) != 0) {
          return CodeForErrno(errno, Found.Base, Found.AtPath);
        }
        // The removal is durable only once the folder is written out; the file is gone
        // either way, which the caller must tell from a failed delete.
        const int Reason = host::dos_state::SyncParentFolder(Found.Base, Found.AtPath);
        return Reason == 0 ? DosError::None : DosError::NotDurable;
      },
      Code);
  if (Reached != DosError::None || Code != DosError::None) {
    return Fail(State, Reached != DosError::None ? Reached : Code);
  }
  return DosError::None;
}

uint16_t DosRename(ByteView From, ByteView To) {
  auto Guard = DosLockGuard();
  DosState& State = host::dos_state::State();
  const host::dos_state::PathPlan Source = host::dos_state::PlanPath(State, PathOf(From));
  const host::dos_state::PathPlan Target = host::dos_state::PlanPath(State, PathOf(To));
  if (Source.Error != DosError::None || Target.Error != DosError::None) {
    return Fail(State, Source.Error != DosError::None ? Source.Error : Target.Error);
  }
  if (IsCdRom(Source.Drive) || Source.Drive != Target.Drive) {
    return Fail(State, DosError::AccessDenied);
  }
  bool Torn = false;
  if (const uint16_t Failed = host::dos_state::TakeFileStep(State, FileStep::Rename, Torn)) {
    return Failed;
  }
  uint16_t Code = DosError::None;
  const uint16_t Reached = host::dos_state::CallOnDrive<uint16_t>(
      State, Source.Drive, {},
      [Source, Target]() -> uint16_t {
        const ResolvedPath Old = host::dos_state::WalkPath(Source);
        const ResolvedPath New = host::dos_state::WalkPath(Target);
        host::host_call::WaitWhileStalled(Old.HostPath);
        // The name itself moves, whatever it names; a name that is taken is not replaced.
        if (renameat2(Old.Base, Old.AtPath.c_str(), New.Base, New.AtPath.c_str(),
                      RENAME_NOREPLACE) != 0) {
          return errno == EEXIST ? DosError::AccessDenied
                                 : CodeForErrno(errno, Old.Base, Old.AtPath);
        }
        const int Reason = host::dos_state::SyncParentFolder(New.Base, New.AtPath);
        return Reason == 0 ? DosError::None : DosError::NotDurable;
      },
      Code);
  if (Reached != DosError::None || Code != DosError::None) {
    return Fail(State, Reached != DosError::None ? Reached : Code);
  }
  return DosError::None;
}
