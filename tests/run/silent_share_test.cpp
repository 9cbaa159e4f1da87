// The kalmex binary with a drive whose file system has stopped answering (a FUSE mount whose
// server is stopped, or a held folder where FUSE cannot be used): the real 5 s deadline, the
// line on standard error, the other drives still reported, a board or message area given as
// a host path there ending the run within the deadline, and SIGTERM ending a run that waits
// on it within 2 s with the terminal given back. And a pinned share whose every call fails
// with an error: left out of the report with that error, the run going on.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "run_fixture.h"
#include "silent_share.h"
#include "support/build_speed.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace run_test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The gt.cnf text Settings with its SM line replaced by AreaLine ("" keeps it).
std::string WithAreaLine(std::string Settings, const std::string& AreaLine) {
  if (!AreaLine.empty()) {
    const std::size_t At = Settings.find("SM ");
    Settings.replace(At, Settings.find('\r', At) - At, AreaLine);
  }
  return Settings;
}

class SilentShareTest : public ::testing::Test {
 protected:
  SilentShareTest() { CopySampleBoard(Board); }
  void SetUp() override {
    RecordProperty("share", Share.OnFuse() ? "stopped FUSE mount" : "held folder");
  }

  std::string Drives() const {
    return "KALMEX_DRIVES=C=" + Board.Path() + ",geometry=512:64:65535:1000;W=" + Share.Path();
  }
  ProcessResult Run(const std::vector<std::string>& Environment,
                    const std::vector<std::string>& Arguments = {}) const {
    return RunBy(Share, Environment, Arguments);
  }
  // The run of kalmex where the share Given is, in the board's folder.
  ProcessResult RunBy(const SilentShare& Given, const std::vector<std::string>& Environment,
                      const std::vector<std::string>& Arguments = {}) const {
    std::vector<std::string> Full = {"TERM=xterm", "PATH=/usr/bin:/bin"};
    const std::vector<std::string> ForShare = Given.Environment();
    Full.insert(Full.end(), ForShare.begin(), ForShare.end());
    Full.insert(Full.end(), Environment.begin(), Environment.end());
    Full.insert(Full.end(), {"KALMEX_HISTORY=off", "KALMEX_WARN_DAYS=0"});
    std::vector<std::string> Program = {Given.Binary()};
    Program.insert(Program.end(), Arguments.begin(), Arguments.end());
    const std::vector<std::string> Command = Given.Command(Board.Path(), Program);
    return RunWithoutTerminal(Command, Full, Board.Path());
  }
  std::string Notice() const {
    return "kalmex: W: (" + Share.Path() + ") did not answer within 5 s; left out of the report\n";
  }

  test_support::TempDir Board;
  SilentShare Share;
};

TEST_F(SilentShareTest, TheRunWaitsFiveSecondsForTheShareThenReportsTheOtherDrives) {
  const auto Start = Clock::now();
  const ProcessResult Result = Run({Drives(), "GTPATH=C:\\GT"});
  const auto Took = Clock::now() - Start;
  EXPECT_EQ(Result.ExitStatus, 0) << Result.Errors;
  EXPECT_EQ(Result.Output, "");
  // Equality with the whole of standard error also proves that the notice came once and that
  // nothing else was written.
  EXPECT_EQ(Result.Errors, Notice());
  const std::string Text = Board.ReadFile(std::string(AreaDir) + "/GTMSGS/00005.MES");
  EXPECT_NE(Text.find("\xB3 C: HDDSK \xB3 2,147,450,880"), std::string::npos);
  EXPECT_EQ(Text.find("W: HDDSK"), std::string::npos);
  EXPECT_FALSE(Board.Exists("kalmex.rpt"));
  // Without a screen the run does not pause: the 5 s wait is the whole of it.
  EXPECT_GE(Took, seconds(5));
  EXPECT_LT(Took, seconds(5) + seconds(3) * test_support::SanitizerSlowness);
}

TEST_F(SilentShareTest, TheDriveListWaitsFiveSecondsAndSaysSo) {
  const auto Start = Clock::now();
  const ProcessResult Result = Run({Drives()}, {"--drives"});
  const auto Took = Clock::now() - Start;
  EXPECT_EQ(Result.ExitStatus, 0) << Result.Errors;
  // The list names the silent drive in its own output line, so standard error stays empty.
  EXPECT_EQ(Result.Errors, "");
  EXPECT_GE(Took, seconds(5));
  EXPECT_LT(Took, seconds(5) + seconds(3) * test_support::SanitizerSlowness);
  const std::string Line = "W:     HDDSK      " + Share.Path();
  const std::size_t At = Result.Output.find(Line);
  ASSERT_NE(At, std::string::npos) << Result.Output;
  // Cuts the drive's line from its start to the newline. What stands between the path and the
  // closing words is left open, since only the end is compared.
  const std::string Rest = Result.Output.substr(At, Result.Output.find('\n', At) - At);
  EXPECT_TRUE(Rest.ends_with("  did not answer within 5 s")) << Rest;
  EXPECT_NE(Result.Output.find("\nKALMEX_DRIVES='C=" + Board.Path() +
                               ",geometry=512:64:65535:1000;W=" + Share.Path() + "'\n"),
            std::string::npos)
      << Result.Output;
}

TEST_F(SilentShareTest, ABoardOrMessageAreaOnTheShareEndsTheRunWithinTheDeadline) {
  struct Case {
    const char* Name;
    std::string HomeDir;
    std::string AreaLine;  // the SM line of gt.cnf; "" keeps the sample board's
    std::string Folder;    // the folder that the line names
    std::string DosPath;   // the start of the path that the line names
  };
  const std::vector<Case> Cases = {
      {"GTPATH on the share", Share.Path() + "/GT", "", Share.Path() + "/GT",
       Share.Path() + "/GT\\gt.cnf"},
      {"the SM line on the share", "C:\\GT", "SM " + Share.Path() + "/MSGS", Share.Path() + "/MSGS",
       Share.Path() + "/MSGS\\"},
  };
  const std::string Original = Board.ReadFile("GT/gt.cnf");
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    Board.WriteFile("GT/gt.cnf", WithAreaLine(Original, Each.AreaLine));
    const auto Start = Clock::now();
    const ProcessResult Result =
        Run({"KALMEX_DRIVES=C=" + Board.Path() + ",geometry=512:64:65535:1000",
             "GTPATH=" + Each.HomeDir});
    const auto Took = Clock::now() - Start;
    EXPECT_EQ(Result.ExitStatus, 2) << Result.Errors;
    EXPECT_EQ(Result.Output, "");
    const std::string Prefix = "kalmex: Drive not ready: " + Each.DosPath;
    EXPECT_EQ(Result.Errors.rfind(Prefix, 0), 0U) << Result.Errors;
    EXPECT_TRUE(Result.Errors.ends_with(" (" + Each.Folder + " did not answer within 5 s)\n"))
        << Result.Errors;
    EXPECT_EQ(Result.Errors.find('\n'), Result.Errors.size() - 1) << "one line";
    EXPECT_GE(Took, seconds(5));
    EXPECT_LT(Took, seconds(5) + seconds(1) * test_support::SanitizerSlowness);
    EXPECT_EQ(Board.ReadFile(std::string(AreaDir) + "/MESSAGE.CTL").size(), 3U * 128);
    EXPECT_FALSE(Board.Exists("kalmex.rpt"));
  }
}

TEST_F(SilentShareTest, APinnedShareThatFailsIsLeftOutWithItsErrorAndTheRunPosts) {
  for (const int Failure : {ENOTCONN, EACCES, EIO, ESTALE, EINTR}) {
    SCOPED_TRACE(std::strerror(Failure));
    const SilentShare Failing(Failure);
    if (!Failing.OnFuse()) {
      GTEST_SKIP() << "no FUSE mount can be made here";
    }
    Board.WriteFile(std::string(AreaDir) + "/MESSAGE.CTL",
                    Board.ReadFile(std::string(AreaDir) + "/MESSAGE.CTL").substr(0, 3 * 128));
    const ProcessResult Result = RunBy(
        Failing,
        {"KALMEX_DRIVES=C=" + Board.Path() + ",geometry=512:64:65535:1000;W=" + Failing.Path(),
         "GTPATH=C:\\GT"});
    EXPECT_EQ(Result.ExitStatus, 0) << Result.Errors;
    // The error is an answer: the drive did not wait for its deadline.
    EXPECT_EQ(Result.Errors, "kalmex: W: (" + Failing.Path() + ") cannot be read: " +
                                 std::strerror(Failure) + "; left out of the report\n");
    const std::string Text = Board.ReadFile(std::string(AreaDir) + "/GTMSGS/00005.MES");
    EXPECT_NE(Text.find("\xB3 C: HDDSK \xB3"), std::string::npos);
    EXPECT_EQ(Text.find("W: HDDSK"), std::string::npos);
  }
}

TEST_F(SilentShareTest, SigtermEndsARunHeldByTheShareWithinTwoSeconds) {
  if (std::system("tmux -V >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tmux is missing";
  }
  struct Case {
    const char* Name;
    std::string AreaLine;  // the SM line of gt.cnf; "" keeps the sample board's
    std::string Drives;
    bool ScreenTaken;  // the run waits after it has taken the terminal
  };
  const std::vector<Case> Cases = {
      {"the message area on the share", "SM " + Share.Path() + "/MSGS", "C=" + Board.Path(), true},
      {"the share pinned as W:, looked at before anything starts", "",
       "C=" + Board.Path() + ";W=" + Share.Path(), false},
  };
  const std::string Original = Board.ReadFile("GT/gt.cnf");
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    Board.WriteFile("GT/gt.cnf", WithAreaLine(Original, Each.AreaLine));
    test_support::TmuxOptions Options;
    Options.Environment = {
        {"LC_ALL", "C.UTF-8"}, {"GTPATH", "C:\\GT"}, {"KALMEX_DRIVES", Each.Drives}};
    for (const std::string& Variable : Share.Environment()) {
      const std::size_t Equals = Variable.find('=');
      Options.Environment.emplace_back(Variable.substr(0, Equals), Variable.substr(Equals + 1));
    }
    Options.WorkingDir = Board.Path();
    test_support::TmuxSession Session(Share.Command(Board.Path(), {Share.Binary()}), Options);
    ASSERT_TRUE(Session.Started());
    if (Each.ScreenTaken) {
      ASSERT_TRUE(test_support::TmuxSession::WaitUntil([&] { return Session.AlternateScreenOn(); }))
          << Session.Capture();
    }
    std::this_thread::sleep_for(milliseconds(1000));
    ASSERT_FALSE(Session.Ended());
    EXPECT_EQ(Session.AlternateScreenOn(), Each.ScreenTaken);
    const auto Start = Clock::now();
    ASSERT_TRUE(Session.SendSignal(SIGTERM));
    ASSERT_TRUE(Session.WaitForEnd(seconds(10)));
    const auto Took = Clock::now() - Start;
    EXPECT_LT(Took, seconds(2) * test_support::SanitizerSlowness);
    EXPECT_EQ(Session.ExitStatus(), 128 + SIGTERM);
    EXPECT_TRUE(test_support::TmuxSession::WaitUntil(
        [&] { return !Session.AlternateScreenOn() && Session.CursorShown(); }, seconds(5)));
    EXPECT_EQ(Board.ReadFile(std::string(AreaDir) + "/MESSAGE.CTL").size(), 3U * 128);
    EXPECT_FALSE(Board.Exists("kalmex.rpt"));
  }
}

}  // namespace
}  // namespace run_test
