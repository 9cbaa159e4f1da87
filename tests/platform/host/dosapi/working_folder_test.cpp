// The working folder: held open from the start, so that relative names never lead anywhere
// else when it is removed or renamed, or not looked at again when it does not answer; and
// the turn that runs in one folder take, waited for at most the deadline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/dosfile.h"
#include "platform/host/dosapi/services.h"
#include "platform/host/pc/machine.h"
#include "platform/host/pc/timer.h"
#include "platform/host/testing/faults.h"
#include "platform/system.h"
#include "support/dos_session.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs DOS file calls and the folder lock against a real folder named work inside a temporary one,
// made anew for each test. A test starts a session on it, removes, renames or locks the folder
// through the host's own calls, and checks what the session then does. Whether the lock is held is
// judged from a second open of the folder, as another run would see it.
class WorkingFolderTest : public ::testing::Test {
 protected:
  WorkingFolderTest() { Dir.MakeFolder("work"); }
  host::DosOptions Options() const {
    host::DosOptions Given;
    Given.CurrentDir = Dir.PathOf("work");
    return Given;
  }
  static uint16_t CreateReport() {
    FileHandle Handle = 0;
    const uint16_t Code = DosCreate(View("kalmex.rpt"), Handle);
    if (Code == DosError::None) {
      DosClose(Handle);
    }
    return Code;
  }
  // True when another open of the folder can take its lock at once.
  bool FolderFree() const {
    // A flock lock belongs to one open of the folder, so this fresh open competes with the
    // session's even within one process. Closing it drops the lock if it was won; a failed open
    // counts as not free.
    const int Folder = open(Dir.PathOf("work").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool Free = flock(Folder, LOCK_EX | LOCK_NB) == 0;
    close(Folder);
    return Free;
  }
  test_support::TempDir Dir;
};

TEST_F(WorkingFolderTest, ARemovedFolderIsNotFoundAndNothingIsMadeElsewhere) {
  const test_support::DosSession Session(Options());
  ASSERT_EQ(CreateReport(), DosError::None);
  // The create above succeeded in this folder, so the codes that follow come from its removal.
  fs::remove_all(Dir.PathOf("work"));
  EXPECT_EQ(DosDelete(View("kalmex.rpt")), DosError::PathNotFound);
  EXPECT_EQ(CreateReport(), DosError::PathNotFound);
  EXPECT_TRUE(Dir.List().empty());
  EXPECT_FALSE(fs::exists(fs::current_path() / "kalmex.rpt"));
}

TEST_F(WorkingFolderTest, ARenamedFolderIsStillTheOneWorkedIn) {
  const test_support::DosSession Session(Options());
  fs::rename(Dir.PathOf("work"), Dir.PathOf("moved"));
  Dir.MakeFolder("work");  // a new folder under the old name is not looked at
  ASSERT_EQ(CreateReport(), DosError::None);
  EXPECT_TRUE(Dir.Exists("moved/kalmex.rpt"));
  EXPECT_TRUE(Dir.List("work").empty());
}

TEST_F(WorkingFolderTest, TheTurnLocksTheFolderUntilItIsGivenBackOrTheRunEnds) {
  {
    const test_support::DosSession Session(Options());
    EXPECT_TRUE(FolderFree());
    TakeWorkingFolderTurn();
    EXPECT_FALSE(FolderFree());
    EndWorkingFolderTurn();
    EXPECT_TRUE(FolderFree());
    TakeWorkingFolderTurn();
    // Still held when the block closes, so only the end of the session can release it for the next
    // check.
    EXPECT_FALSE(FolderFree());
  }
  EXPECT_TRUE(FolderFree()) << "the end of the run gives the turn back";
  EXPECT_EQ(Dir.List("work"), std::vector<std::string>{}) << "the turn leaves no file";
}

TEST_F(WorkingFolderTest, ATurnAnotherRunHoldsPastTheDeadlineStopsTheRun) {
  const int Other = open(Dir.PathOf("work").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(Other, LOCK_EX), 0);
  host::DosOptions Impatient = Options();
  Impatient.DriveDeadline = std::chrono::milliseconds(100);
  const test_support::DosSession Session(Impatient);
  const auto Start = std::chrono::steady_clock::now();
  try {
    TakeWorkingFolderTurn();
    ADD_FAILURE() << "the turn was taken while another run held it";
  } catch (const host::Stopped& Stop) {
    EXPECT_EQ(Stop.Whole(),
              "kalmex: Another run holds the turn of the working folder for longer than 0.1 s (" +
                  Dir.PathOf("work") + ")");
  }
  const auto Waited = std::chrono::steady_clock::now() - Start;
  EXPECT_GE(Waited, std::chrono::milliseconds(100));
  EXPECT_LT(Waited, std::chrono::milliseconds(2000));
  close(Other);
  TakeWorkingFolderTurn();  // once it is given back, the turn is there to be had
  EXPECT_FALSE(FolderFree());
}

TEST_F(WorkingFolderTest, AFolderThatDoesNotAnswerIsNotLookedAtAgain) {
  host::StallHostCallsUnder(Dir.PathOf("work"));
  host::DosOptions Impatient = Options();
  Impatient.DriveDeadline = std::chrono::milliseconds(100);
  {
    const test_support::DosSession Session(Impatient);
    const auto Start = std::chrono::steady_clock::now();
    TakeWorkingFolderTurn();  // no folder held: no turn to take
    EXPECT_EQ(CreateReport(), DosError::DriveNotReady);
    EXPECT_EQ(host::DescribeHostFile("kalmex.rpt"),
              Dir.PathOf("work") + " did not answer within 0.1 s");
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(100));
  }
  host::ReleaseStalledHostCalls();
  EXPECT_TRUE(Dir.List("work").empty());
}

TEST_F(WorkingFolderTest, ARunWaitingForItsTurnCanBeStopped) {
  const int Other = open(Dir.PathOf("work").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(Other, LOCK_EX), 0);
  const test_support::DosSession Session(Options());
  // Asked for before the turn, because Other keeps its lock until the end of the test and the wait
  // would have nothing else to end it.
  host::RequestStop(SIGTERM);
  try {
    TakeWorkingFolderTurn();
    ADD_FAILURE() << "the turn was taken while another run held it";
  } catch (const host::Interrupted& Stop) {
    EXPECT_EQ(Stop.Signal, SIGTERM);
  }
  host::ClearStopRequest();
  close(Other);
}

// The descriptor of this process that is open on Folder, or -1.
int DescriptorOn(const std::string& Folder) {
  for (const fs::directory_entry& Entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code Failed;
    if (fs::read_symlink(Entry.path(), Failed) == Folder) {
      return std::stoi(Entry.path().filename().string());
    }
  }
  return -1;
}

TEST_F(WorkingFolderTest, ACallLeftBehindActsOnItsOwnFolderNotOnAReusedNumber) {
  const std::string Other = Dir.MakeFolder("other");
  host::DosOptions Given = Options();
  Given.DriveDeadline = std::chrono::milliseconds(100);
  host::StartDos(Given);
  const int Number = DescriptorOn(Dir.PathOf("work"));
  ASSERT_GE(Number, 0);
  host::StallHostCallsUnder(Dir.PathOf("work"));
  FileHandle Handle = 0;
  EXPECT_EQ(DosCreate(View("late.txt"), Handle), DosError::DriveNotReady);
  // The run ends; the working folder's number goes to another folder.
  host::StopDos();
  const int Reused = open(Other.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(Reused, Number);
  host::ReleaseStalledHostCalls();
  // The call left behind makes its file where it was asked to, or nowhere.
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!fs::exists(Dir.PathOf("work/late.txt")) && std::chrono::steady_clock::now() < Until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(fs::exists(Dir.PathOf("work/late.txt")));
  EXPECT_FALSE(fs::exists(Other + "/late.txt"));
  close(Reused);
}

}  // namespace
