// Host calls with a deadline: an answer, a call that never answers and is left behind, a
// stop asked for while one waits; and the DOS on a drive or a host folder whose file system
// stops answering, for paths and for files already open there.
#include "platform/host/dosapi/deadline.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dosfile.h"
#include "platform/host/dosapi/services.h"
#include "platform/host/pc/machine.h"
#include "platform/host/pc/timer.h"
#include "platform/host/testing/faults.h"
#include "support/child_process.h"
#include "support/dos_session.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using test_support::BytesOf;
using test_support::MakeDrive;

// Makes the calls on a folder block until the test ends.
class StalledFolder {
 public:
  // The stall begins with the object and ends with its scope, so it is lifted even when a failed
  // ASSERT leaves the test early.
  explicit StalledFolder(const std::string& Folder) { host::StallHostCallsUnder(Folder); }
  ~StalledFolder() { host::ReleaseStalledHostCalls(); }
  // A copy would lift the stall when it went away, while the first object still relied on it.
  StalledFolder(const StalledFolder&) = delete;
  StalledFolder& operator=(const StalledFolder&) = delete;
};

// Covers three outcomes in turn: a call that answers, one that misses its deadline, and the late
// result of that one after the stall is lifted.
TEST(HostCallDeadline, AnAnswerComesBackAndASilentCallIsLeftBehind) {
  test_support::TempDir Dir;
  int Got = 0;
  EXPECT_EQ(host::CallWithDeadline<int>(
                Dir.Path(), milliseconds(2000), [] { return 42; }, Got),
            host::HostCallEnd::Answered);
  EXPECT_EQ(Got, 42);

  // Shared with the call left behind, which may end after this test.
  const auto Abandoned = std::make_shared<std::atomic<int>>(0);
  {
    const StalledFolder Stall(Dir.Path());
    const auto Start = Clock::now();
    // Cleared so that the check below can tell that a call that timed out leaves the result alone.
    Got = 0;
    // The stalled folder is the parent of this path, so the stall reaches what lies inside it too.
    // The last argument receives the late result; it holds its own share of the counter, because
    // the call may outlive this scope.
    EXPECT_EQ(host::CallWithDeadline<int>(
                  Dir.PathOf("inside"), milliseconds(100), [] { return 7; }, Got,
                  [Abandoned](int& Late) { *Abandoned = Late; }),
              host::HostCallEnd::TimedOut);
    const auto Waited = Clock::now() - Start;
    EXPECT_GE(Waited, milliseconds(100));
    // The upper bound is generous for a slow machine but shows that the wait was cut off.
    EXPECT_LT(Waited, milliseconds(2000));
    EXPECT_EQ(Got, 0);
    // Beside the stalled folder, calls still answer.
    EXPECT_EQ(host::CallWithDeadline<int>(
                  Dir.Path() + "-other", milliseconds(2000), [] { return 3; }, Got),
              host::HostCallEnd::Answered);
    EXPECT_EQ(Abandoned->load(), 0);
  }
  // Once it ends, the call left behind hands its result to Abandon (to close what it opened).
  const auto Until = Clock::now() + std::chrono::seconds(5);
  // The late call ends on its own time once the stall is lifted, so the test polls for up to 5
  // seconds and does not expect the value at once.
  while (Abandoned->load() == 0 && Clock::now() < Until) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  EXPECT_EQ(Abandoned->load(), 7);
}

// The deadline is 60 seconds and the stop comes after about 100 ms. Returning within a second can
// therefore only be due to the stop.
TEST(HostCallDeadline, AStopAskedForEndsTheWaitAtOnce) {
  test_support::TempDir Dir;
  const StalledFolder Stall(Dir.Path());
  std::thread Signal([] {
    std::this_thread::sleep_for(milliseconds(100));
    host::RequestStop(SIGTERM);
  });
  const auto Start = Clock::now();
  int Got = 0;
  const host::HostCallEnd End = host::CallWithDeadline<int>(
      Dir.Path(), milliseconds(60000), [] { return 1; }, Got);
  const auto Waited = Clock::now() - Start;
  // Joined before the request is cleared. The other way round, the thread could ask for the stop
  // after the clearing, and it would carry over into later tests.
  Signal.join();
  host::ClearStopRequest();
  EXPECT_EQ(End, host::HostCallEnd::StopAsked);
  EXPECT_LT(Waited, milliseconds(1000));
}

TEST(HostCallDeadline, ACallAfterItsCallerBecameAnotherUserRunsAsThatUser) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to change a thread's user";
  }
  // In a child: the thread's user changes for good only there.
  const test_support::ChildEnd End = test_support::RunInChild([] {
    const auto UserOfCall = [] {
      int User = -1;
      const host::HostCallEnd Got = host::CallWithDeadline<int>(
          "/", milliseconds(5000), [] { return static_cast<int>(syscall(SYS_geteuid)); }, User);
      return Got == host::HostCallEnd::Answered ? User : -1;
    };
    if (UserOfCall() != 0) {  // a thread made as root, now idle
      return 1;
    }
    // As a root run does while a call is left behind: this thread alone becomes the user.
    if (syscall(SYS_setresuid, -1, 65534, -1) != 0) {
      return 2;
    }
    return UserOfCall() == 65534 ? 0 : 3;
  });
  EXPECT_EQ(End.ExitStatus, 0);
}

// Milliseconds are written as seconds without trailing zeros: 250 becomes 0.25, while the zeros
// inside 1.005 stay.
TEST(HostCallDeadline, TheDeadlineAsMessagesWriteIt) {
  EXPECT_EQ(host::DeadlineText(host::DriveAnswerDeadline), "5 s");
  EXPECT_EQ(host::DeadlineText(milliseconds(250)), "0.25 s");
  EXPECT_EQ(host::DeadlineText(milliseconds(1005)), "1.005 s");
}

// Two drives on two folders of one temporary directory, so that W: can be stalled while C: goes on
// working. The deadline of 100 ms keeps the tests short.
class SilentDriveTest : public ::testing::Test {
 protected:
  host::DosOptions MakeOptions() {
    // The files are written while the options are being made, which is before the session starts,
    // as Given is declared ahead of Session.
    Dir.WriteFile("c/GT/gt.cnf", "SM C:\\AREA\r\n");
    Dir.WriteFile("w/file.txt", "on the share");
    host::DosOptions Options;
    Options.Drives = {MakeDrive('C', Dir.PathOf("c")), MakeDrive('W', Dir.PathOf("w"))};
    Options.DriveDeadline = milliseconds(100);
    return Options;
  }
  test_support::TempDir Dir;
  host::DosOptions Given = MakeOptions();
  test_support::DosSession Session{Given};
};

// The first call pays for the wait and marks the drive; the later ones only consult the mark.
// Without it, every further call on a dead share would cost the full deadline again.
TEST_F(SilentDriveTest, ADriveThatMissesTheDeadlineIsNotReadyForTheRestOfTheRun) {
  const StalledFolder Stall(Dir.PathOf("w"));
  FileHandle Handle = 0;
  const auto Start = Clock::now();
  EXPECT_EQ(DosOpen(BytesOf("W:\\file.txt"), OpenAccess::Read, Handle), DosError::DriveNotReady);
  EXPECT_GE(Clock::now() - Start, milliseconds(100));
  EXPECT_EQ(host::LastExtendedError().Code, DosError::DriveNotReady);
  // Taking the notices also empties the list, which is why the check further down can show that no
  // second one was added.
  EXPECT_EQ(host::TakeDosNotices(),
            (std::vector<std::string>{"kalmex: W: (" + Dir.PathOf("w") +
                                      ") did not answer within 0.1 s; left out of the report"}));
  EXPECT_FALSE(host::DriveAnswering('W'));

  // From now on nothing on W: is tried again: every call fails at once, with no new notice.
  const auto Again = Clock::now();
  host::DiskGeometry Figures;
  // Drives are counted from A: as 1, so 23 is W: and the 3 used below is C:.
  EXPECT_EQ(host::GetDiskFreeSpace(23, Figures), DosError::DriveNotReady);
  EXPECT_EQ(DosOpen(BytesOf("w:\\file.txt"), OpenAccess::Read, Handle), DosError::DriveNotReady);
  EXPECT_EQ(DosCreate(BytesOf("W:\\new.txt"), Handle), DosError::DriveNotReady);
  EXPECT_EQ(DosDelete(BytesOf("W:\\file.txt")), DosError::DriveNotReady);
  // Four calls together take less than one deadline, so none of them can have waited.
  EXPECT_LT(Clock::now() - Again, milliseconds(100));
  EXPECT_TRUE(host::TakeDosNotices().empty());

  // C: goes on answering.
  EXPECT_EQ(DosOpen(BytesOf("C:\\GT\\gt.cnf"), OpenAccess::Read, Handle), DosError::None);
  EXPECT_EQ(DosClose(Handle), DosError::None);
  EXPECT_EQ(host::GetDiskFreeSpace(3, Figures), DosError::None);
  EXPECT_TRUE(host::DriveAnswering('C'));
}

// In the test above only the open met the silent drive first. Here each kind of call does, and
// each has to give up and leave one notice by itself.
TEST_F(SilentDriveTest, EachKindOfCallGivesUpOnTheSilentDrive) {
  struct Case {
    const char* Name;
    std::function<uint16_t()> Call;
  };
  FileHandle Handle = 0;
  host::DiskGeometry Figures;
  const std::vector<Case> Cases = {
      {"free space", [&] { return host::GetDiskFreeSpace(23, Figures); }},
      {"open", [&] { return DosOpen(BytesOf("W:\\file.txt"), OpenAccess::Read, Handle); }},
      {"create", [&] { return DosCreate(BytesOf("W:\\new.txt"), Handle); }},
      {"delete", [&] { return DosDelete(BytesOf("W:\\file.txt")); }},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    // Starting the DOS again forgets that W: was silent. Without this the second case would fail
    // at once from the mark and leave no notice.
    host::StartDos(Given);  // every drive answering again
    // Lives for one round of the loop, so the restart at the top of the next round does not run
    // against a stalled folder.
    const StalledFolder Stall(Dir.PathOf("w"));
    EXPECT_EQ(Each.Call(), DosError::DriveNotReady);
    EXPECT_EQ(host::TakeDosNotices().size(), 1U);
  }
  // A host path in the silent folder is on no drive: no drive is marked, no notice made.
  host::StartDos(Given);
  const StalledFolder Stall(Dir.PathOf("w"));
  // The same folder as W:, but reached by its host path. The call times out, yet no drive is
  // marked and no notice is left, so W: still counts as answering.
  EXPECT_EQ(DosOpen(BytesOf(Dir.PathOf("w/file.txt")), OpenAccess::Read, Handle),
            DosError::DriveNotReady);
  EXPECT_TRUE(host::TakeDosNotices().empty());
  EXPECT_TRUE(host::DriveAnswering('W'));
}

TEST_F(SilentDriveTest, AHostFolderThatMissesTheDeadlineIsNotLookedAtAgain) {
  const StalledFolder Stall(Dir.PathOf("w"));
  FileHandle Handle = 0;
  const std::string Written = Dir.PathOf("w") + "\\FILE.TXT";
  EXPECT_EQ(DosOpen(BytesOf(Written), OpenAccess::Read, Handle), DosError::DriveNotReady);
  // The folder, the names in it, and the line that names it: all at once, without a look.
  const auto Again = Clock::now();
  EXPECT_EQ(DosCreate(BytesOf(Dir.PathOf("w") + "/new.txt"), Handle), DosError::DriveNotReady);
  EXPECT_EQ(DosOpen(BytesOf(Dir.PathOf("W") + "/file.txt"), OpenAccess::Read, Handle),
            DosError::DriveNotReady)
      << "names are matched without regard to case";
  EXPECT_EQ(host::DescribeHostFile(Written), Dir.PathOf("w") + " did not answer within 0.1 s");
  EXPECT_LT(Clock::now() - Again, milliseconds(100));
  // Only that folder: a folder beside it whose name it starts is still looked at.
  Dir.WriteFile("wide/file.txt", "");
  EXPECT_EQ(DosOpen(BytesOf(Dir.PathOf("wide/file.txt")), OpenAccess::Read, Handle),
            DosError::None);
  EXPECT_EQ(DosClose(Handle), DosError::None);
}

TEST_F(SilentDriveTest, EachCallOnAnOpenFileGivesUpOnTheSilentDrive) {
  struct Case {
    const char* Name;
    std::function<uint16_t(FileHandle)> Call;
  };
  const std::vector<Case> Cases = {
      {"read",
       [](FileHandle File) {
         char Bytes[4];
         uint16_t Done = 0;
         return DosRead(File, Bytes, sizeof Bytes, Done);
       }},
      {"write",
       [](FileHandle File) {
         uint16_t Done = 0;
         return DosWrite(File, "abc", 3, Done);
       }},
      {"seek to the end",
       [](FileHandle File) {
         uint32_t Position = 0;
         return DosSeek(File, 0, SeekOrigin::End, Position);
       }},
      {"truncate", [](FileHandle File) { return DosTruncate(File); }},
      {"commit", [](FileHandle File) { return DosCommit(File); }},
      {"lock", [](FileHandle File) { return DosLock(File, 0, 1); }},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    host::StartDos(Given);
    FileHandle Handle = 0;
    ASSERT_EQ(DosOpen(BytesOf("W:\\file.txt"), OpenAccess::ReadWrite, Handle), DosError::None);
    const StalledFolder Stall(Dir.PathOf("w"));
    const auto Start = Clock::now();
    EXPECT_EQ(Each.Call(Handle), DosError::DriveNotReady);
    EXPECT_GE(Clock::now() - Start, milliseconds(100));
    EXPECT_EQ(host::TakeDosNotices().size(), 1U);
    EXPECT_FALSE(host::DriveAnswering('W'));
    // Then every call on the file, and its close, gives up at once.
    const auto Again = Clock::now();
    EXPECT_EQ(Each.Call(Handle), DosError::DriveNotReady);
    EXPECT_EQ(DosClose(Handle), DosError::None);
    EXPECT_LT(Clock::now() - Again, milliseconds(100));
  }
}

// Through the DOS calls a stop does not come back as an error code: it is thrown as Interrupted
// and carries the signal.
TEST_F(SilentDriveTest, AStopAskedForWhileADriveIsSilentInterruptsTheCall) {
  host::DosOptions Patient = Given;
  // Far longer than the test may take, so that the deadline cannot be what ends the wait.
  Patient.DriveDeadline = milliseconds(60000);
  host::StartDos(Patient);
  const StalledFolder Stall(Dir.PathOf("w"));
  std::thread Signal([] {
    std::this_thread::sleep_for(milliseconds(100));
    host::RequestStop(SIGTERM);
  });
  const auto Start = Clock::now();
  FileHandle Handle = 0;
  // Stays 0 when nothing is thrown, which makes the comparison with SIGTERM fail.
  int Stopped = 0;
  try {
    DosOpen(BytesOf("W:\\file.txt"), OpenAccess::Read, Handle);
  } catch (const host::Interrupted& Stop) {
    Stopped = Stop.Signal;
  }
  const auto Waited = Clock::now() - Start;
  // The thread must be done before the request is cleared, or its stop could reach the next test.
  Signal.join();
  host::ClearStopRequest();
  EXPECT_EQ(Stopped, SIGTERM);
  EXPECT_LT(Waited, milliseconds(1000));
}

}  // namespace
