// The one mapping from host errno values to DOS error codes.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "platform/dosfile.h"
#include "platform/host/dosapi/services.h"

namespace {

// Checks a table of host errno values against the DOS codes that host::DosCodeForErrno gives for
// them. Several errno values share one DOS code, for example ENOSPC, EDQUOT and EFBIG all give
// DiskFull.
TEST(HostErrnoMapping, GivesTheDosCode) {
  struct Case {
    int Errno;
    // Decides the ENOENT rows: with the folder present the file is what is missing (FileNotFound),
    // without it the path is (PathNotFound). The other rows pass true.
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
  };
  for (const Case& Each : Cases) {
    // Names the errno in a failure message, since the rows share one expectation.
    SCOPED_TRACE(Each.Errno);
    EXPECT_EQ(host::DosCodeForErrno(Each.Errno, Each.FolderExists), Each.Code);
  }
}

}  // namespace
