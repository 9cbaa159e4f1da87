// The one mapping from host errno values to DOS error codes, and the bounded retries of a
// host call that is interrupted.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "platform/dosfile.h"
#include "platform/host/dosapi/services.h"
#include "platform/host/dosapi/state.h"

namespace {

// Runs two tables of cases against the helpers that turn the outcome of a host call into a DOS
// result. The first maps errno values to DOS codes; ENOENT is tried with both values of
// FolderExists, since a missing file and a missing folder have different codes. The second passes
// a scripted call to RetryInterrupted, which repeats it while it fails with EINTR, up to a limit,
// and then hands back the last result with its errno.
TEST(HostErrnoMapping, GivesTheDosCode) {
  struct Case {
    int Errno;
    bool FolderExists;
    uint16_t Code;
  };
  const std::vector<Case> Cases = {
      {0, true, DosError::None},
      {ENOENT, true, DosError::FileNotFound},
      {ENOENT, false, DosError::PathNotFound},
      {ENOTDIR, true, DosError::PathNotFound},
      {ENAMETOOLONG, true, DosError::PathNotFound},
      {EMFILE, true, DosError::TooManyOpenFiles},
      {ENFILE, true, DosError::TooManyOpenFiles},
      {EACCES, true, DosError::AccessDenied},
      {EPERM, true, DosError::AccessDenied},
      {EROFS, true, DosError::AccessDenied},
      {EISDIR, true, DosError::AccessDenied},
      {EEXIST, true, DosError::FileExists},
      {EBADF, true, DosError::InvalidHandle},
      {ENOMEDIUM, true, DosError::DriveNotReady},
      {ENXIO, true, DosError::DriveNotReady},
      {EAGAIN, true, DosError::LockViolation},
      {ENOSPC, true, DosError::DiskFull},
      {EDQUOT, true, DosError::DiskFull},
      {EFBIG, true, DosError::DiskFull},
      {EIO, true, DosError::GeneralFailure},
      {EPROTO, true, DosError::GeneralFailure},
      {EINTR, true, DosError::GeneralFailure},  // interrupted past its retries
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Errno);
    EXPECT_EQ(host::DosCodeForErrno(Each.Errno, Each.FolderExists), Each.Code);
  }
}

TEST(InterruptedHostCall, IsMadeAgainABoundedNumberOfTimes) {
  using host::dos_state::InterruptedRetries;
  struct Case {
    const char* Name;
    int InterruptedTimes;  // how many times the call fails with EINTR before its answer
    int Answer;            // then: 0, or -1 with EIO
    int Calls;
    int Result;
    int Errno;
  };
  // The limit counts repeats, not calls, so the most calls that can be made is InterruptedRetries
  // + 1. The million in the last case is far beyond it, yet finite: a loop without a limit would
  // still end and fail on the count.
  const std::vector<Case> Cases = {
      {"answers at once", 0, 0, 1, 0, 0},
      {"interrupted twice", 2, 0, 3, 0, 0},
      {"fails at once", 0, -1, 1, -1, EIO},
      {"interrupted as often as it may be", InterruptedRetries, 0, InterruptedRetries + 1, 0, 0},
      {"interrupted for ever", 1000000, 0, InterruptedRetries + 1, -1, EINTR},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    int Calls = 0;
    errno = 0;
    const int Result = host::dos_state::RetryInterrupted([&] {
      ++Calls;
      // With InterruptedTimes at 2, calls 1 and 2 fail with EINTR and call 3 gives the answer.
      if (Calls <= Each.InterruptedTimes) {
        errno = EINTR;
        return -1;
      }
      errno = Each.Answer < 0 ? EIO : 0;
      return Each.Answer;
    });
    EXPECT_EQ(Calls, Each.Calls);
    EXPECT_EQ(Result, Each.Result);
    // errno has a meaning only after a failure, so it is not checked after success.
    if (Result < 0) {
      EXPECT_EQ(errno, Each.Errno);
    }
  }
}

}  // namespace
