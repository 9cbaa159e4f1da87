// Region locks between processes: a held range keeps others waiting until it is released
// (by unlock or close) or the deadline has passed, a stop request ends the wait, and the
// updates of two processes that take turns through the lock are never lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "platform/fileforms/files.h"
#include "platform/host/dosapi/services.h"
#include "platform/host/pc/machine.h"
#include "platform/system.h"
#include "support/call_threads.h"
#include "support/dos_session.h"
#include "support/temp_dir.h"

namespace {

using test_support::MakeDrive;

class DosLockTest : public ::testing::Test {
 protected:
  host::DosOptions MakeOptions() {
    Dir.WriteFile("c/MESSAGE.CTL", std::string(8, '\0'));
    host::DosOptions Options;
    Options.Drives = {MakeDrive('C', Dir.PathOf("c"))};
    return Options;
  }
  // Runs Body in a child process with a DOS of its own (Options); gives its exit status.
  int InChild(const host::DosOptions& Options, const std::function<int()>& Body) {
    test_support::StopIdleCallThreads();
    const pid_t Child = fork();
    if (Child == 0) {
      int Status = 3;
      try {
        host::StartDos(Options);
        Status = Body();
      } catch (...) {
        Status = 4;
      }
      _exit(Status);
    }
    int Status = 0;
    if (Child < 0 || waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status)) {
      return -1;
    }
    return WEXITSTATUS(Status);
  }
  // In a child whose deadline is short: 0 when it gets the lock, 1 when the lock stays held
  // past the deadline (a lock violation), 2 for anything else.
  int ProbeInChild(uint32_t Offset, uint32_t Length) {
    host::DosOptions Impatient = Given;
    Impatient.DriveDeadline = std::chrono::milliseconds(50);
    return InChild(Impatient, [=] {
      FileHandle Handle = 0;
      if (DosOpen(View("C:\\MESSAGE.CTL"), OpenAccess::ReadWrite, Handle) != 0) {
        return 2;
      }
      const uint16_t Code = DosLock(Handle, Offset, Length);
      return Code == 0 ? 0 : Code == DosError::LockViolation ? 1 : 2;
    });
  }
  // In a child: 1 when a stop request ends its wait for the lock.
  int StopWhileWaitingInChild() {
    return InChild(Given, [] {
      FileHandle Handle = 0;
      if (DosOpen(View("C:\\MESSAGE.CTL"), OpenAccess::ReadWrite, Handle) != 0) {
        return 2;
      }
      host::RequestStop(15);
      try {
        DosLock(Handle, 0, 1);
        return 0;
      } catch (const host::Interrupted& Stop) {
        return Stop.Signal == 15 ? 1 : 2;
      }
    });
  }
  static FileHandle OpenControl() {
    FileHandle Handle = 0;
    EXPECT_EQ(DosOpen(View("C:\\MESSAGE.CTL"), OpenAccess::ReadWrite, Handle), 0);
    return Handle;
  }
  test_support::TempDir Dir;
  host::DosOptions Given = MakeOptions();
  test_support::DosSession Session{Given};
};

TEST_F(DosLockTest, HeldRangeKeepsOthersOutUntilUnlockOrClose) {
  const FileHandle Handle = OpenControl();
  EXPECT_EQ(ProbeInChild(0, 0x7FFFFFFF), 0);  // nobody holds it yet
  ASSERT_EQ(DosLock(Handle, 0, 0x7FFFFFFF), 0);
  EXPECT_EQ(ProbeInChild(0, 1), 1);
  EXPECT_EQ(StopWhileWaitingInChild(), 1);
  EXPECT_EQ(ProbeInChild(0x7FFFFFFE, 1), 1);
  EXPECT_EQ(ProbeInChild(0x7FFFFFFF, 1), 0);  // just behind the range
  ASSERT_EQ(DosUnlock(Handle, 0, 0x7FFFFFFF), 0);
  EXPECT_EQ(ProbeInChild(0, 1), 0);
  ASSERT_EQ(DosLock(Handle, 100, 28), 0);
  EXPECT_EQ(ProbeInChild(127, 1), 1);
  ASSERT_EQ(DosClose(Handle), 0);  // closing releases the lock
  EXPECT_EQ(ProbeInChild(100, 28), 0);
}

TEST_F(DosLockTest, ALockHeldPastTheDeadlineIsAnotherRunsAndItsErrorLineSaysSo) {
  // A lock on a description of the file of its own: to the host, as another run's.
  const int Other = open(Dir.PathOf("c/MESSAGE.CTL").c_str(), O_RDWR | O_CLOEXEC);
  struct flock Range {};
  Range.l_type = F_WRLCK;
  Range.l_whence = SEEK_SET;
  Range.l_len = 1;
  ASSERT_EQ(fcntl(Other, F_OFD_SETLK, &Range), 0);
  host::DosOptions Impatient = Given;
  Impatient.DriveDeadline = std::chrono::milliseconds(100);
  host::StartDos(Impatient);
  const FileHandle Handle = OpenControl();
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_EQ(DosLock(Handle, 0, 128), DosError::LockViolation);
  EXPECT_GE(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(100));
  ReportFileError(MakeFileError(DosError::LockViolation, View("C:\\MESSAGE.CTL")));
  const std::vector<host::ErrorLine> Lines = host::TakeErrorLines();
  ASSERT_EQ(Lines.size(), 1U);
  EXPECT_EQ(Lines.front().Whole(), "kalmex: Lock violation: C:\\MESSAGE.CTL (" +
                                       Dir.PathOf("c/MESSAGE.CTL") +
                                       ": another run holds its lock for longer than 0.1 s)");
  close(Other);
  EXPECT_EQ(DosLock(Handle, 0, 128), DosError::None);
}

TEST_F(DosLockTest, ConflictWithinThisProcessIsALockViolation) {
  const FileHandle First = OpenControl();
  const FileHandle Second = OpenControl();
  ASSERT_EQ(DosLock(First, 0, 10), 0);
  EXPECT_EQ(DosLock(Second, 9, 5), DosError::LockViolation);  // waiting would never end
  EXPECT_EQ(DosLock(First, 5, 1), DosError::LockViolation);
  EXPECT_EQ(DosLock(Second, 10, 5), 0);
  EXPECT_EQ(DosUnlock(First, 0, 5), DosError::LockViolation);  // not a range it locked
  EXPECT_EQ(DosUnlock(Second, 0, 10), DosError::LockViolation);
  EXPECT_EQ(DosLock(First, 0, 0), DosError::InvalidFunction);
  EXPECT_EQ(DosLock(99, 0, 1), DosError::InvalidHandle);
  EXPECT_EQ(DosUnlock(First, 0, 10), 0);
  EXPECT_EQ(DosLock(Second, 0, 10), 0);
}

TEST_F(DosLockTest, TwoProcessesTakeTurnsWithoutLosingAnUpdate) {
  constexpr uint32_t Rounds = 300;
  const auto Count = [] {
    FileHandle Handle = 0;
    if (DosOpen(View("C:\\MESSAGE.CTL"), OpenAccess::ReadWrite, Handle) != 0) {
      return 2;
    }
    for (uint32_t Round = 0; Round < Rounds; ++Round) {
      uint32_t Value = 0;
      uint32_t Position = 0;
      uint16_t Done = 0;
      if (DosLock(Handle, 0, 4) != 0 || DosSeek(Handle, 0, SeekOrigin::Start, Position) != 0 ||
          DosRead(Handle, &Value, 4, Done) != 0 || Done != 4) {
        return 1;
      }
      ++Value;
      if (DosSeek(Handle, 0, SeekOrigin::Start, Position) != 0 ||
          DosWrite(Handle, &Value, 4, Done) != 0 || Done != 4 || DosUnlock(Handle, 0, 4) != 0) {
        return 1;
      }
    }
    return DosClose(Handle) == 0 ? 0 : 1;
  };
  test_support::StopIdleCallThreads();
  const pid_t Other = fork();
  ASSERT_GE(Other, 0);
  if (Other == 0) {
    host::StartDos(Given);
    _exit(Count());
  }
  host::StartDos(Given);
  EXPECT_EQ(Count(), 0);
  int Status = 0;
  ASSERT_EQ(waitpid(Other, &Status, 0), Other);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0);
  const std::string Counter = Dir.ReadFile("c/MESSAGE.CTL");
  uint32_t Value = 0;
  std::memcpy(&Value, Counter.data(), 4);
  EXPECT_EQ(Value, 2 * Rounds);
}

}  // namespace
