// The run with a drive whose file system stops answering: the drive is left out of the report
// and named once, a board on it stops the run with drive not ready, and a termination signal
// ends a run that waits on it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/dosapi/deadline.h"
#include "platform/host/pc/machine.h"
#include "run/run.h"
#include "run_fixture.h"

namespace run_test {
namespace {

using std::chrono::milliseconds;

// Stalls the host folder behind a drive with host::StallHostCallsUnder, runs the program in
// process, and checks the stop report, notices and files that come out. W: is mapped to an extra
// folder inside the board's own folder, and the drive deadline is cut to 50 ms so that waiting it
// out stays short. The stall is set in the test body, after the fixture has made its folders, and
// the destructor lifts it.
class RunSilentDriveTest : public BoardTest {
 protected:
  RunSilentDriveTest() {
    Folder.MakeFolder("share");
    host::DriveMapping Share;
    Share.Letter = 'W';
    Share.HostPath = Folder.PathOf("share");
    Options.Drives.push_back(Share);
    Options.DriveDeadline = milliseconds(50);
  }
  ~RunSilentDriveTest() override { host::ReleaseStalledHostCalls(); }

  // The 0.05 s here is the 50 ms DriveDeadline set in the constructor; change them together.
  std::string Notice(char Letter, const std::string& Path) const {
    return "kalmex: " + std::string(1, Letter) + ": (" + Path +
           ") did not answer within 0.05 s; left out of the report";
  }
};

TEST_F(RunSilentDriveTest, ASilentDriveIsLeftOutOfTheReportAndNamedOnce) {
  const struct {
    const char* Name;
    void (*Stall)(std::string Folder);
  } Cases[] = {
      {"silent from its probe on", host::StallHostCallsUnder},
      // It answers its probe; then its file system's figures do not come.
      {"silent during its row", host::StallHostCallsOn},
  };
  for (const auto& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    Each.Stall(Folder.PathOf("share"));
    const RunResult Result = Run();
    host::ReleaseStalledHostCalls();
    ASSERT_FALSE(Result.StopReport) << *Result.StopReport;
    EXPECT_EQ(Result.Status, ExitStatus::Posted);
    const std::string Text = Folder.ReadFile(std::string(AreaDir) + "/GTMSGS/00005.MES");
    EXPECT_NE(Text.rfind("\xB3 C: HDDSK \xB3 2,147,450,880"), std::string::npos);
    EXPECT_EQ(Text.find("W: HDDSK"), std::string::npos) << "no figures made up";
    // Its line below the table, the folder cut to its end to keep the line within 78 columns.
    const std::string Reason = " did not answer within 0.05 s; left out of the table";
    const std::string Share = Folder.PathOf("share");
    const std::string Shown = "..." + Share.substr(Share.size() - (78 - 5 - Reason.size() - 3));
    EXPECT_NE(Text.rfind("\r\n W: " + Shown + " " + Reason + "\r\n"), std::string::npos) << Text;
    EXPECT_EQ(Result.Notices, (std::vector<std::string>{Notice('W', Share)}));
  }
}

TEST_F(RunSilentDriveTest, ABoardOnASilentDriveStopsWithDriveNotReady) {
  host::StallHostCallsUnder(Folder.Path());
  const RunResult Result = Run();
  ASSERT_TRUE(Result.StopReport);
  EXPECT_EQ(*Result.StopReport, "kalmex: Drive not ready: C:\\GT\\gt.cnf (drive C: " +
                                    Folder.Path() + " did not answer within 0.05 s)");
  // The stalled folder also holds the share folder behind W:, yet only C: may be named here.
  EXPECT_EQ(Result.Notices, (std::vector<std::string>{Notice('C', Folder.Path())}));
  EXPECT_EQ(Result.ClockVectorAfter, Result.ClockVectorBefore);
}

TEST_F(RunSilentDriveTest, ATerminationSignalEndsARunThatWaitsOnASilentDrive) {
  // Sixty seconds is far beyond the 1,200 ms limit checked below, so a run that ends in time was
  // ended by the signal at 200 ms and not by the deadline.
  Options.DriveDeadline = milliseconds(60000);
  host::StallHostCallsUnder(Folder.Path());
  std::thread Signal([] {
    std::this_thread::sleep_for(milliseconds(200));
    host::RequestStop(SIGTERM);
  });
  const auto Start = std::chrono::steady_clock::now();
  int Stopped = 0;
  try {
    Run();
  } catch (const host::Interrupted& Stop) {
    Stopped = Stop.Signal;
  }
  const auto Waited = std::chrono::steady_clock::now() - Start;
  Signal.join();
  EXPECT_EQ(Stopped, SIGTERM);
  EXPECT_LT(Waited, milliseconds(1200));
  EXPECT_EQ(host::StopRequested(), 0) << "the PC switched off forgets the stop";
}

}  // namespace
}  // namespace run_test
