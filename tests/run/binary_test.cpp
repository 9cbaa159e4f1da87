// The kalmex binary run for real, without any terminal: its exit statuses, the files it
// leaves, its one line of error report, and nothing ever on standard output.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "msgbase/message.h"
#include "platform/host/dosapi/services.h"
#include "process.h"
#include "run_fixture.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace run_test {
namespace {

class BinaryTest : public ::testing::Test {
 protected:
  BinaryTest() { CopySampleBoard(Folder); }

  std::string DriveC() const { return "C=" + Folder.Path() + ",geometry=512:64:65535:1000"; }

  ProcessResult Run(const std::vector<std::string>& Environment) const {
    // TERM is set on purpose: without a terminal there is still no display.
    std::vector<std::string> Full = {"TERM=xterm", "PATH=/usr/bin:/bin"};
    Full.insert(Full.end(), Environment.begin(), Environment.end());
    return RunWithoutTerminal(KALMEX_BINARY, Full, Folder.Path());
  }

  test_support::TempDir Folder;
};

const std::string Control = std::string(AreaDir) + "/MESSAGE.CTL";
const std::string Text = std::string(AreaDir) + "/GTMSGS/00005.MES";

TEST_F(BinaryTest, PostsWithoutATerminalAndWritesNothingToStandardOutput) {
  const std::string ControlBefore = Folder.ReadFile(Control);
  const std::string TextBefore = Folder.ReadFile(Text);
  const ProcessResult Result = Run({"KALMEX_DRIVES=" + DriveC(), "GTPATH=C:\\GT"});
  EXPECT_EQ(Result.ExitStatus, 0) << Result.Errors;
  EXPECT_EQ(Result.Output, "");
  EXPECT_EQ(Result.Errors, "");

  const std::string ControlAfter = Folder.ReadFile(Control);
  ASSERT_EQ(ControlAfter.size(), ControlBefore.size() + 128);
  EXPECT_EQ(ControlAfter.substr(0, ControlBefore.size()), ControlBefore);
  EXPECT_EQ(ControlAfter.substr(ControlBefore.size() + 1, 2), std::string("\x2A\x00", 2));
  EXPECT_EQ(ControlAfter.substr(ControlBefore.size() + 34, 10), "Joe Bloggs");
  const std::string TextAfter = Folder.ReadFile(Text);
  const std::string Start = TextBefore.substr(0, TextBefore.size() - 1) + "\x18SOM1\r\n\r\n";
  EXPECT_EQ(TextAfter.substr(0, Start.size()), Start);
  EXPECT_NE(TextAfter.find("\xB3 C: HDDSK \xB3 2,147,450,880"), std::string::npos);
  EXPECT_FALSE(Folder.Exists("kalmex.rpt"));
}

TEST_F(BinaryTest, WithoutGtpathEndsWithStatusOne) {
  const auto Before = Folder.List(AreaDir);
  const std::string ControlBefore = Folder.ReadFile(Control);
  const ProcessResult Result = Run({"KALMEX_DRIVES=" + DriveC()});
  EXPECT_EQ(Result.ExitStatus, 1);
  EXPECT_EQ(Result.Output, "");
  EXPECT_EQ(Result.Errors, "");
  EXPECT_EQ(Folder.ReadFile(Control), ControlBefore);
  EXPECT_EQ(Folder.List(AreaDir), Before);
  EXPECT_FALSE(Folder.Exists("kalmex.rpt"));
}

TEST_F(BinaryTest, AFileErrorEndsWithStatusTwoAndOneLineNamingIt) {
  Folder.MakeFolder("EMPTY");
  const ProcessResult Result = Run({"KALMEX_DRIVES=" + DriveC(), "GTPATH=C:\\EMPTY"});
  EXPECT_EQ(Result.ExitStatus, 2);
  EXPECT_EQ(Result.Output, "");
  EXPECT_EQ(Result.Errors, "kalmex: File not found: C:\\EMPTY\\gt.cnf\n");
}

TEST_F(BinaryTest, ABadDriveTableEndsWithStatusThreeBeforeAnythingIsTouched) {
  const std::string Board = Folder.Path();
  const std::string Cases[] = {
      "A=" + Board,
      "C=" + Board + "/no such folder",
      "C=" + Board + ",floppy",
      "C=" + Board + ";c=" + Board,
      "C=" + Board + ",geometry=512:64:10:11",
  };
  for (const std::string& Drives : Cases) {
    SCOPED_TRACE(Drives);
    const ProcessResult Result = Run({"KALMEX_DRIVES=" + Drives, "GTPATH=C:\\GT"});
    EXPECT_EQ(Result.ExitStatus, 3);
    EXPECT_EQ(Result.Output, "");
    ASSERT_FALSE(Result.Errors.empty());
    EXPECT_EQ(Result.Errors.rfind("kalmex: ", 0), 0U) << Result.Errors;
    EXPECT_EQ(Result.Errors.find('\n'), Result.Errors.size() - 1) << "one line: " << Result.Errors;
    EXPECT_FALSE(Folder.Exists("kalmex.rpt"));
    EXPECT_EQ(Folder.ReadFile(Control).size(), 3U * 128);
  }
}

TEST_F(BinaryTest, ErrorLinesShowControlAndHighBytesAsTheirCodes) {
  Folder.WriteFile("GT/gt.cnf", "SM GT\\MSGS\\SYSOP\x1B]2;t\x07\xE1\r\n");
  const ProcessResult Result = Run({"KALMEX_DRIVES=" + DriveC(), "GTPATH=C:\\GT"});
  EXPECT_EQ(Result.ExitStatus, 2);
  EXPECT_EQ(Result.Errors,
            "kalmex: Path not found: GT\\MSGS\\SYSOP\\x1B]2;t\\x07\\xE1\\MESSAGE.CTL\n");
}

TEST_F(BinaryTest, TwoRunsAtOnceFromOneFolderBothPost) {
  ProcessResult Results[2];
  std::thread Second([&] { Results[1] = Run({"KALMEX_DRIVES=" + DriveC(), "GTPATH=C:\\GT"}); });
  Results[0] = Run({"KALMEX_DRIVES=" + DriveC(), "GTPATH=C:\\GT"});
  Second.join();
  for (const ProcessResult& Result : Results) {
    EXPECT_EQ(Result.ExitStatus, 0) << Result.Errors;
    EXPECT_EQ(Result.Errors, "");
  }
  const std::string ControlAfter = Folder.ReadFile(Control);
  ASSERT_EQ(ControlAfter.size(), 5U * 128);
  EXPECT_EQ(ControlAfter.substr(3 * 128 + 1, 2), std::string("\x2A\x00", 2));
  EXPECT_EQ(ControlAfter.substr(4 * 128 + 1, 2), std::string("\x2B\x00", 2));
  EXPECT_FALSE(Folder.Exists("kalmex.rpt"));
}

TEST_F(BinaryTest, AnUnfinishedPostingIsPutBackWithOneLineBeforeTheRunPosts) {
  const std::string ControlBefore = Folder.ReadFile(Control);
  const std::string TextBefore = Folder.ReadFile(Text);
  // A posting killed just before it removed its journal: whole, but not made whole.
  Folder.WriteFile("kalmex.rpt", "an earlier report\r\n");
  host::SimulatedPcOptions Options;
  Options.Drives = {host::DriveMapping{'C', Folder.Path(), host::DriveKind::FixedDisk, {}}};
  Options.CurrentDir = Folder.Path();
  const auto Post = [&](const std::optional<host::FileStepFault>& Fault) {
    return test_support::RunInChild([&] {
      host::SimulatedPc Pc(Options);
      if (Fault) {
        host::InjectFileStepFault(*Fault);
      }
      MessageHeader Header;
      MessagePosting Posting;
      PostMessage(View("GT\\MSGS\\SYSOP"), Header, View("1.05"), Posting);
      return static_cast<int>(host::FileStepsTaken());
    });
  };
  const test_support::ChildEnd Whole = Post(std::nullopt);
  ASSERT_GT(Whole.ExitStatus, 0);
  Folder.WriteFile(Control, ControlBefore);
  Folder.WriteFile(Text, TextBefore);
  const auto LastStep = static_cast<std::uint32_t>(Whole.ExitStatus);
  ASSERT_EQ(Post(host::FileStepFault{.Step = LastStep}).Signal, SIGKILL);
  ASSERT_TRUE(Folder.Exists(std::string(AreaDir) + "/MESSAGE.JNL"));
  ASSERT_NE(Folder.ReadFile(Control), ControlBefore);

  const ProcessResult Result = Run({"KALMEX_DRIVES=" + DriveC(), "GTPATH=C:\\GT"});
  EXPECT_EQ(Result.ExitStatus, 0);
  EXPECT_EQ(Result.Errors, "kalmex: Unfinished posting undone: GT\\MSGS\\SYSOP\\MESSAGE.JNL\n");
  const std::string ControlAfter = Folder.ReadFile(Control);
  ASSERT_EQ(ControlAfter.size(), ControlBefore.size() + 128);
  EXPECT_EQ(ControlAfter.substr(ControlBefore.size() + 1, 2), std::string("\x2A\x00", 2));
  const std::string TextAfter = Folder.ReadFile(Text);
  EXPECT_EQ(TextAfter.find("an earlier report"), std::string::npos);
  EXPECT_EQ(TextAfter.find("\x18SOM1"), TextAfter.rfind("\x18SOM1")) << "one message 42";
  EXPECT_FALSE(Folder.Exists(std::string(AreaDir) + "/MESSAGE.JNL"));
  EXPECT_FALSE(Folder.Exists("kalmex.rpt"));
}

}  // namespace
}  // namespace run_test
