// The display under tmux: a small program shows a fixed screen, which tmux's own capture
// must show glyph for glyph and colour for colour, and the terminal is back as it was after
// every way the program ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/terminal/colours.h"
#include "platform/host/terminal/cp437.h"
#include "support/build_speed.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"
#include "tools/display_demo_screen.h"

namespace {

using test_support::PaneCell;
using test_support::TmuxSession;

// The shell returns a nonzero status when it cannot find the command, so zero means that tmux is
// there and runs. Its output is discarded to keep the test log readable.
bool HaveTmux() {
  return std::system("tmux -V >/dev/null 2>&1") == 0;
}

// Every test gets a fixture object of its own and with it a fresh folder, so a stop file made by
// one test cannot end the demo of another. Demos started within one test share the same stop path.
class DisplayUnderTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the bodies can take tmux for granted.
    if (!HaveTmux()) {
      GTEST_SKIP() << "tmux is missing: tmux display tests skipped";
    }
  }

  // Starts the demo in a mode and waits until its screen is up.
  std::unique_ptr<TmuxSession> StartDemo(const std::string& Mode) {
    test_support::TmuxOptions Options;
    Options.Environment = {{"LC_ALL", "C.UTF-8"}};
    auto Session = std::make_unique<TmuxSession>(
        std::vector<std::string>{KALMEX_DISPLAY_DEMO, Mode, StopFile()}, Options);
    // EXPECT is used because an ASSERT returns without a value and cannot stand in a function that
    // returns the session. After a failure here the caller still gets the session and goes on.
    EXPECT_TRUE(Session->Started());
    EXPECT_TRUE(Session->WaitForText(DemoTitle)) << Session->Capture();
    return Session;
  }

  std::string StopFile() const { return Folder.PathOf("stop"); }
  // The file stays once written. A test that starts another demo afterwards has to remove it
  // first.
  void TellDemoToStop() const { Folder.WriteFile("stop", ""); }

  // tmux may not have read the program's last output yet: give it until a deadline.
  static void ExpectRestored(const TmuxSession& Session) {
    // The result of the wait is left unused on purpose: after a timeout the two queries below fail
    // and tell whether the alternate screen or the cursor was not restored.
    TmuxSession::WaitUntil([&] { return !Session.AlternateScreenOn() && Session.CursorShown(); },
                           std::chrono::seconds(10));
    EXPECT_EQ(Session.Query("#{alternate_on}"), "0");
    EXPECT_EQ(Session.Query("#{cursor_flag}"), "1");
  }

  test_support::TempDir Folder;
};

TEST_F(DisplayUnderTmux, ShowsGlyphsColoursAndCursorThenEndsRestored) {
  auto Session = StartDemo("wait");
  EXPECT_TRUE(Session->AlternateScreenOn());
  const std::vector<std::vector<PaneCell>> Cells = Session->CaptureCells();
  ASSERT_GE(Cells.size(), 6U);
  // The pane's TERM is tmux-256color: the nearest xterm-256 colours, no bold for bright.
  int Mismatches = 0;
  for (int Byte = 0; Byte < 256; ++Byte) {
    // The 256 glyphs stand in four rows of 64. The demo's positions count from 1 and the captured
    // cells from 0, hence the -1. Byte 200 gives 200 / 64 = 3 and 200 % 64 = 8, so it is looked up
    // at row DemoGlyphRow + 2 and column DemoGlyphColumn + 7.
    const std::size_t Row = DemoGlyphRow - 1 + Byte / 64;
    const std::size_t Column = DemoGlyphColumn - 1 + Byte % 64;
    ASSERT_GT(Cells[Row].size(), Column);
    const PaneCell& Shown = Cells[Row][Column];
    const host::CellLook Look =
        host::LookOfAttribute(DemoAttribute(Byte), host::ColourDepth::Xterm256);
    // The counter goes up only when some part of the look differs, and it is tested after that.
    // The first five wrong cells are described, the rest are only counted, and the check after the
    // loop reports the total.
    if ((Shown.Glyph != host::Cp437ToUnicode[Byte] || Shown.Foreground != Look.Foreground ||
         Shown.Background != Look.Background || Shown.Blink != Look.Blink ||
         Shown.Bold != Look.Bold) &&
        ++Mismatches <= 5) {
      ADD_FAILURE() << "byte " << Byte << " shows U+" << std::hex
                    << static_cast<std::uint32_t>(Shown.Glyph) << std::dec << " in "
                    << Shown.Foreground << "/" << Shown.Background << " blink " << Shown.Blink
                    << ", wanted " << Look.Foreground << "/" << Look.Background << " blink "
                    << Look.Blink;
    }
  }
  EXPECT_EQ(Mismatches, 0);
  EXPECT_TRUE(Session->CursorShown());
  EXPECT_EQ(Session->CursorRow(), DemoCursorRow - 1);
  EXPECT_EQ(Session->CursorColumn(), DemoCursorColumn - 1);

  TellDemoToStop();
  ASSERT_TRUE(Session->WaitForEnd());
  EXPECT_EQ(Session->ExitStatus(), 0);
  ExpectRestored(*Session);
}

// No stop file is written in this test, so the signal alone ends the waiting demo. Each signal
// needs a new session because the one before has ended.
TEST_F(DisplayUnderTmux, TerminationSignalEndsTheRunWithTheTerminalRestored) {
  for (const int Signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(Signal));
    auto Session = StartDemo("wait");
    ASSERT_TRUE(Session->SendSignal(Signal));
    ASSERT_TRUE(Session->WaitForEnd());
    // The program exits by itself with 128 plus the signal number instead of dying of the signal:
    // 143 for SIGTERM (15), 129 for SIGHUP (1), 130 for SIGINT (2).
    EXPECT_EQ(Session->ExitStatus(), 128 + Signal);
    ExpectRestored(*Session);
  }
}

TEST_F(DisplayUnderTmux, SecondSignalEndsARunThatDoesNotWait) {
  auto Session = StartDemo("busy");
  ASSERT_TRUE(Session->SendSignal(SIGINT));
  ASSERT_TRUE(Session->WaitForText(DemoStopNotice));
  // The notice shows that the first signal was noticed, and the run must still be alive then. One
  // signal also ends a busy run after a while, as the next test shows, so nothing slow may come
  // between the notice and the second signal.
  EXPECT_FALSE(Session->Ended());
  ASSERT_TRUE(Session->SendSignal(SIGINT));
  ASSERT_TRUE(Session->WaitForEnd());
  EXPECT_EQ(Session->ExitStatus(), 128 + SIGINT);
  ExpectRestored(*Session);
}

TEST_F(DisplayUnderTmux, ARunThatDoesNotWaitEndsWithinTwoSecondsOfOneSignal) {
  auto Session = StartDemo("busy");
  // Taken before the signal is sent, so the limit covers the sending, the notice and the end
  // together.
  const auto Start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Session->SendSignal(SIGTERM));
  ASSERT_TRUE(Session->WaitForText(DemoStopNotice));
  ASSERT_TRUE(Session->WaitForEnd());
  EXPECT_LT(std::chrono::steady_clock::now() - Start,
            std::chrono::seconds(2) * test_support::SanitizerSlowness);
  EXPECT_EQ(Session->ExitStatus(), 128 + SIGTERM);
  ExpectRestored(*Session);
}

TEST_F(DisplayUnderTmux, RedirectedOutputGetsNoScreenWhichGoesToTheTerminal) {
  test_support::TmuxOptions Options;
  Options.Environment = {{"LC_ALL", "C.UTF-8"}};
  const std::string Output = Folder.PathOf("out.txt");
  // With sh -c the words after the script become $0, $1 and $2: the demo, the stop file and the
  // output file. The exec puts the demo in the shell's place, so the status read below is its own.
  TmuxSession Session(
      {"sh", "-c", "exec \"$0\" wait \"$1\" > \"$2\"", KALMEX_DISPLAY_DEMO, StopFile(), Output},
      Options);
  ASSERT_TRUE(Session.WaitForText(DemoTitle)) << Session.Capture();
  TellDemoToStop();
  ASSERT_TRUE(Session.WaitForEnd());
  EXPECT_EQ(Session.ExitStatus(), 0);
  ExpectRestored(Session);
  EXPECT_EQ(Folder.ReadFile("out.txt"), "");
}

TEST_F(DisplayUnderTmux, NoDisplayOnATerminalThatCannotAddressTheCursor) {
  for (const char* Term : {"dumb", "kalmex-no-such-terminal"}) {
    SCOPED_TRACE(Term);
    test_support::TmuxOptions Options;
    Options.Term = Term;
    // The stop file exists before the demo starts, so a demo that wrongly brought up its display
    // would not wait for it, and the status check would show the mistake.
    TellDemoToStop();
    TmuxSession Session({KALMEX_DISPLAY_DEMO, "wait", StopFile()}, Options);
    ASSERT_TRUE(Session.WaitForEnd());
    EXPECT_EQ(Session.ExitStatus(), DemoNoDisplayStatus);
    EXPECT_FALSE(Session.AlternateScreenOn());
    const std::string Shown = Session.Capture();
    EXPECT_EQ(Shown.find_first_not_of(" \n"), std::string::npos) << Shown;
  }
}

TEST_F(DisplayUnderTmux, StopGivesTheTerminalBackAndContinueRedrawsIt) {
  auto Session = StartDemo("wait");
  const int Pid = Session->ProgramPid();
  // A process id of 0 or below would make the later kill address a group of processes instead of
  // the demo.
  ASSERT_GT(Pid, 0);
  ASSERT_TRUE(Session->SendSignal(SIGTSTP));
  ASSERT_TRUE(TmuxSession::WaitUntil([&] { return Session->ProgramStopped(); }));
  {
    SCOPED_TRACE("while stopped");
    ExpectRestored(*Session);
  }
  EXPECT_EQ(Session->Capture().find(DemoTitle), std::string::npos);

  // The redraw reaches tmux bit by bit, so the alternate screen, the title and the cursor are each
  // waited for rather than checked once.
  ASSERT_EQ(kill(Pid, SIGCONT), 0);
  ASSERT_TRUE(TmuxSession::WaitUntil([&] { return Session->AlternateScreenOn(); }));
  EXPECT_TRUE(Session->WaitForText(DemoTitle));
  EXPECT_TRUE(TmuxSession::WaitUntil(
      [&] { return Session->CursorRow() == DemoCursorRow - 1 && Session->CursorShown(); }));
  TellDemoToStop();
  ASSERT_TRUE(Session->WaitForEnd());
  EXPECT_EQ(Session->ExitStatus(), 0);
  ExpectRestored(*Session);
}

TEST_F(DisplayUnderTmux, CrashOnATerminalThatTakesNothingStillDiesAtOnce) {
  auto Aborted = StartDemo("crash");
  // Echo must be off while the display runs; otherwise finding it on after the crash would prove
  // nothing.
  EXPECT_FALSE(Aborted->Echoes());
  // Ctrl-S: the reset sequences find no room; the mode is put back all the same.
  ASSERT_TRUE(Aborted->SendKeys("C-s"));
  const auto Start = std::chrono::steady_clock::now();
  TellDemoToStop();
  // The wait allows more than the limit checked below, so an end that is merely late fails on the
  // measured time.
  ASSERT_TRUE(Aborted->WaitForEnd(std::chrono::seconds(10)));
  EXPECT_LT(std::chrono::steady_clock::now() - Start,
            std::chrono::seconds(2) * test_support::SanitizerSlowness);
  EXPECT_EQ(Aborted->ExitSignal(), SIGABRT);
  EXPECT_TRUE(Aborted->Echoes());
  EXPECT_TRUE(Aborted->SendKeys("C-q"));
}

TEST_F(DisplayUnderTmux, CrashRestoresTheTerminalAndStillDiesOfItsSignal) {
  auto Aborted = StartDemo("crash");
  TellDemoToStop();
  ASSERT_TRUE(Aborted->WaitForEnd());
  EXPECT_EQ(Aborted->ExitSignal(), SIGABRT);
  ExpectRestored(*Aborted);

  // The second demo gets the same path and must not find the file left by the first.
  std::remove(StopFile().c_str());
  auto Quit = StartDemo("busy");
  ASSERT_TRUE(Quit->SendSignal(SIGQUIT));
  ASSERT_TRUE(Quit->WaitForEnd());
  // SIGQUIT is seen as the cause of death, unlike SIGINT, SIGTERM and SIGHUP, which become an exit
  // status of 128 plus their number.
  EXPECT_EQ(Quit->ExitSignal(), SIGQUIT);
  ExpectRestored(*Quit);
}

}  // namespace
