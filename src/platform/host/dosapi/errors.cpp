// The one mapping from host errors to DOS error codes, and the extended error of the last
// failed call with the class, action and locus that DOS gives each code.
#include <cerrno>

#include "platform/dosfile.h"
#include "platform/host/dosapi/state.h"

namespace host {

// Sorts host errno values into DOS codes with a plain switch that touches no state, so work
// running on a drive can call it before anything is recorded. FolderExists matters for ENOENT
// alone; callers with an open descriptor pass true. Codes become the last error through Fail,
// which adds class, action and locus, and readers get that record under the lock.
std::uint16_t DosCodeForErrno(int Errno, bool FolderExists) {
  switch (Errno) {
    case 0:
      return DosError::None;
    case ENOENT:
      // ENOENT alone does not tell a missing file from a missing folder, so the caller looks at
      // the folder first.
      return FolderExists ? DosError::FileNotFound : DosError::PathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosError::PathNotFound;
    case EMFILE:
    case ENFILE:
      return DosError::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case ENOTEMPTY:
      return DosError::AccessDenied;
    case EEXIST:
      return DosError::FileExists;
    case EBADF:
      return DosError::InvalidHandle;
    case EINVAL:
      return DosError::InvalidFunction;
    // OpenOnHost turns an ENXIO from an open into AccessDenied itself, so that case does not get
    // here.
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return DosError::DriveNotReady;
    case EAGAIN:
    case EDEADLK:
      return DosError::LockViolation;
    // DosWrite ends with a short write and no error on whatever maps to DiskFull, so an errno
    // added here changes writes too.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DosError::DiskFull;
    default:  // EIO and whatever else the host reports
      return DosError::GeneralFailure;
  }
}

ExtendedError LastExtendedError() {
  auto Guard = dos_state::DosLockGuard();
  // Copied out while the guard is still held.
  return dos_state::State().LastError;
}

void RecordDosError(std::uint16_t Code) {
  auto Guard = dos_state::DosLockGuard();
  dos_state::Fail(dos_state::State(), Code);
}

namespace dos_state {

namespace {
// Error classes, suggested actions and loci of the extended error.
constexpr std::uint8_t OutOfResource = 0x01, TemporarySituation = 0x02, Authorization = 0x03,
                       ApplicationError = 0x07, NotFound = 0x08, Locked = 0x0A, Unknown = 0x0D;
constexpr std::uint8_t Retry = 0x01, DelayRetry = 0x02, ReEnterInput = 0x03, Abort = 0x04,
                       RetryAfterUser = 0x07;
constexpr std::uint8_t LocusNone = 0x00, LocusUnknown = 0x01, LocusBlockDevice = 0x02;
}  // namespace

// The three bytes after Code share one type, so a swapped class, action or locus would still
// compile. Codes without a case, such as FileExists, keep their number and take the default row.
ExtendedError ExtendedErrorFor(std::uint16_t Code) {
  switch (Code) {
    case DosError::FileNotFound:
    case DosError::PathNotFound:
      return {Code, NotFound, Retry, LocusNone};
    case DosError::TooManyOpenFiles:
      return {Code, OutOfResource, Abort, LocusUnknown};
    case DosError::AccessDenied:
      return {Code, Authorization, ReEnterInput, LocusBlockDevice};
    case DosError::InvalidFunction:
    case DosError::InvalidHandle:
      return {Code, ApplicationError, Abort, LocusUnknown};
    case DosError::InvalidDrive:
      return {Code, NotFound, ReEnterInput, LocusBlockDevice};
    case DosError::DriveNotReady:
      return {Code, TemporarySituation, RetryAfterUser, LocusBlockDevice};
    case DosError::LockViolation:
      return {Code, Locked, DelayRetry, LocusBlockDevice};
    case DosError::DiskFull:
      return {Code, OutOfResource, Abort, LocusBlockDevice};
    default:
      return {Code, Unknown, Abort, LocusBlockDevice};
  }
}

// Takes no lock itself: RecordDosError holds the guard around it. Handing Code back lets a caller
// record and return in one statement.
std::uint16_t Fail(DosState& State, std::uint16_t Code) {
  State.LastError = ExtendedErrorFor(Code);
  return Code;
}

}  // namespace dos_state
}  // namespace host
