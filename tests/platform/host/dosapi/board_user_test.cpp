// A run as root taking on the owner of the board's home folder, each in a child process of
// its own (a change of user has no way back): which user, group and groups every thread
// ends up with, and that root cannot be had again. Skipped unless root.
#include <dirent.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/dosapi/deadline.h"
#include "platform/host/dosapi/services.h"
#include "platform/host/testing/faults.h"
#include "support/child_process.h"
#include "support/dos_session.h"
#include "support/temp_dir.h"

namespace {

// The lines of a thread's status that name its user, group and groups, trailing blanks cut.
std::vector<std::string> IdentityOf(const std::string& StatusFile) {
  std::ifstream Status(StatusFile);
  std::vector<std::string> Found;
  for (std::string Line; std::getline(Status, Line);) {
    if (Line.starts_with("Uid:") || Line.starts_with("Gid:") || Line.starts_with("Groups:")) {
      Line.erase(Line.find_last_not_of(" \t") + 1);
      Found.push_back(Line);
    }
  }
  return Found;
}

// What a child found: the main thread's identity lines, the distinct identities of all its
// threads, and whether root could be had again.
struct Identity {
  std::vector<std::string> Main;
  std::set<std::vector<std::string>> Threads;
  bool RootAgain = false;
};

std::string Written(const Identity& Found) {
  std::ostringstream Out;
  for (const std::string& Line : Found.Main) {
    Out << Line << '\n';
  }
  Out << Found.Threads.size() << (Found.RootAgain ? " root again" : " no way back") << '\n';
  return Out.str();
}

Identity IdentityNow() {
  Identity Found;
  Found.Main = IdentityOf("/proc/self/status");
  if (DIR* Tasks = opendir("/proc/self/task")) {
    while (const dirent* Task = readdir(Tasks)) {
      if (Task->d_name[0] != '.') {
        Found.Threads.insert(
            IdentityOf(std::string("/proc/self/task/") + Task->d_name + "/status"));
      }
    }
    closedir(Tasks);
  }
  return Found;
}

std::size_t ThreadCount() {
  std::size_t Count = 0;
  if (DIR* Tasks = opendir("/proc/self/task")) {
    while (const dirent* Task = readdir(Tasks)) {
      Count += Task->d_name[0] != '.' ? 1 : 0;
    }
    closedir(Tasks);
  }
  return Count;
}

std::string Ids(unsigned Id) {
  const std::string Text = std::to_string(Id);
  return Text + "\t" + Text + "\t" + Text + "\t" + Text;
}

class BoardUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) {
      GTEST_SKIP() << "only a run as root takes on the board's user";
    }
  }

  // Runs ActAsBoardUser in a child whose board folder belongs to User and Group, beside an
  // idle thread started before it (as the signal threads are), and, when asked, a host call
  // left behind. Gives what the child wrote of its identity afterwards.
  std::string TakeOnIn(uid_t User, gid_t Group, bool CallLeftBehind) {
    const std::string Board = Dir.MakeFolder("board");
    EXPECT_EQ(chown(Board.c_str(), User, Group), 0);
    const std::string Report = Dir.PathOf("identity");
    const test_support::ChildEnd End = test_support::RunInChild([&] {
      // Opened while still root: the user may not write the test's folder.
      std::ofstream Out(Report);
      host::DosOptions Options;
      Options.Drives = {test_support::MakeDrive('C', Board)};
      Options.Environment = std::map<std::string, std::string>{{"GTPATH", "C:\\"}};
      host::StartDos(Options);
      std::mutex Mutex;
      std::condition_variable Wake;
      bool Done = false;
      std::thread Idle([&] {
        std::unique_lock<std::mutex> Lock(Mutex);
        Wake.wait(Lock, [&] { return Done; });
      });
      if (CallLeftBehind) {
        host::StallHostCallsUnder(Dir.PathOf("stalled"));
        int Out = 0;
        if (host::CallWithDeadline<int>(
                Dir.PathOf("stalled"), std::chrono::milliseconds(10), [] { return 0; }, Out) !=
            host::HostCallEnd::TimedOut) {
          return 2;
        }
      }
      host::ActAsBoardUser();
      // The thread of the home folder's look-up may still be ending: it is gone within moments.
      const std::size_t Alive = CallLeftBehind ? 3 : 2;
      for (int Wait = 0; Wait < 1000 && ThreadCount() > Alive; ++Wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      Identity Found = IdentityNow();
      Found.RootAgain = syscall(SYS_setresuid, 0, 0, 0) == 0;
      {
        const std::lock_guard<std::mutex> Lock(Mutex);
        Done = true;
      }
      Wake.notify_all();
      Idle.join();
      Out << Written(Found);
      Out.close();
      return Out ? 0 : 3;
    });
    EXPECT_EQ(End.ExitStatus, 0);
    return Dir.ReadFile("identity");
  }

  test_support::TempDir Dir;
};

TEST_F(BoardUserTest, EveryThreadTakesOnTheOwnerOfTheHomeFolderForGood) {
  const passwd* Daemon = getpwnam("daemon");
  if (Daemon == nullptr) {
    GTEST_SKIP() << "no user daemon in the passwd file";
  }
  // The groups daemon is in, as the passwd and group files give them.
  int Count = 64;
  std::vector<gid_t> Groups(64);
  ASSERT_GE(getgrouplist(Daemon->pw_name, Daemon->pw_gid, Groups.data(), &Count), 0);
  Groups.resize(static_cast<std::size_t>(Count));
  std::set<gid_t> Sorted(Groups.begin(), Groups.end());
  std::string DaemonGroups = "Groups:";
  char Separator = '\t';
  for (const gid_t Group : Sorted) {
    DaemonGroups += Separator;
    DaemonGroups += std::to_string(Group);
    Separator = ' ';
  }
  const uid_t DaemonUser = Daemon->pw_uid;
  const gid_t DaemonGroup = Daemon->pw_gid;
  const struct {
    const char* Name;
    uid_t User;
    gid_t Group;
    std::string Expected;
  } Cases[] = {
      {"a user without a passwd entry: the folder's group alone", 12345, 23456,
       "Uid:\t" + Ids(12345) + "\nGid:\t" + Ids(23456) + "\nGroups:\t23456\n1 no way back\n"},
      {"a user of the passwd file, not in the folder's group: its own groups", DaemonUser, 23456,
       "Uid:\t" + Ids(DaemonUser) + "\nGid:\t" + Ids(DaemonGroup) + "\n" + DaemonGroups +
           "\n1 no way back\n"},
      {"a user of the passwd file in the folder's group", DaemonUser, DaemonGroup,
       "Uid:\t" + Ids(DaemonUser) + "\nGid:\t" + Ids(DaemonGroup) + "\n" + DaemonGroups +
           "\n1 no way back\n"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(TakeOnIn(Case.User, Case.Group, false), Case.Expected);
  }
}

TEST_F(BoardUserTest, AHomeFolderOfRootsKeepsRoot) {
  const std::string Found = TakeOnIn(0, 0, false);
  EXPECT_TRUE(Found.starts_with("Uid:\t" + Ids(0) + "\nGid:\t" + Ids(0) + "\n")) << Found;
  EXPECT_TRUE(Found.ends_with(" root again\n")) << Found;
}

TEST_F(BoardUserTest, ACallLeftBehindDoesNotHoldUpTheChangeOfTheRunsOwnThread) {
  // The threads that were there stay as they were; the run's own thread, which starts all
  // further ones, is the user's for good.
  const std::string Found = TakeOnIn(12345, 12345, true);
  EXPECT_TRUE(
      Found.starts_with("Uid:\t" + Ids(12345) + "\nGid:\t" + Ids(12345) + "\nGroups:\t12345\n"))
      << Found;
  EXPECT_TRUE(Found.ends_with(" no way back\n")) << Found;
}

}  // namespace
