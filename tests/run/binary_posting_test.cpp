// The kalmex binary run for real on one board: runs that share a working folder take turns,
// and a posting that a crash left unfinished is put back by the next run.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "binary_fixture.h"
#include "msgbase/message.h"
#include "platform/host/dosapi/services.h"
#include "platform/host/testing/simulated_pc.h"
#include "support/child_process.h"
#include "support/dos_session.h"

namespace run_test {
namespace {

TEST_F(BinaryTest, TwoRunsAtOnceFromOneFolderBothPost) {
  ProcessResult Results[2];
  // Only the thread writes Results[1], and it is read after the join, so the two runs need no
  // lock.
  std::thread Second([&] { Results[1] = Run({DriveC(), "GTPATH=C:\\GT"}); });
  Results[0] = Run({DriveC(), "GTPATH=C:\\GT"});
  Second.join();
  for (const ProcessResult& Result : Results) {
    EXPECT_EQ(Result.ExitStatus, 0) << Result.Errors;
    EXPECT_EQ(Result.Errors, "");
  }
  const std::string ControlAfter = Folder.ReadFile(Control);
  // The sample board's three records and one from each run make 640 bytes. Had the runs
  // overlapped, one record could have overwritten the other.
  ASSERT_EQ(ControlAfter.size(), 5U * 128);
  // The message number starts at byte 1 of a record, low byte first: 42 here, 43 in the next. The
  // length is given because the string holds a zero byte.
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
    // The posting runs in a child process, so the SIGKILL of the fault ends the child and not the
    // test.
    return test_support::RunInChild([&] {
      host::SimulatedPc Pc(Options);
      if (Fault) {
        host::InjectFileStepFault(*Fault);
      }
      MessageHeader Header;
      MessagePosting Posting;
      const test_support::HeldReport Report;
      PostMessage(View("GT\\MSGS\\SYSOP"), Header, View("1.05"), Report.Handle, Posting);
      // The step count travels as the exit status, which keeps only 8 bits, so it must stay below
      // 256.
      return static_cast<int>(host::FileStepsTaken());
    });
  };
  // A posting without a fault counts the steps. Both files are then put back, so that the second
  // posting takes the same steps and can be killed at the last.
  const test_support::ChildEnd Whole = Post(std::nullopt);
  ASSERT_GT(Whole.ExitStatus, 0);
  Folder.WriteFile(Control, ControlBefore);
  Folder.WriteFile(Text, TextBefore);
  const auto LastStep = static_cast<std::uint32_t>(Whole.ExitStatus);
  ASSERT_EQ(Post(host::FileStepFault{.Step = LastStep}).Signal, SIGKILL);
  ASSERT_TRUE(Folder.Exists(std::string(AreaDir) + "/MESSAGE.JNL"));
  ASSERT_NE(Folder.ReadFile(Control), ControlBefore);

  const ProcessResult Result = Run({DriveC(), "GTPATH=C:\\GT"});
  EXPECT_EQ(Result.ExitStatus, 0);
  EXPECT_EQ(Result.Errors, "kalmex: Unfinished posting undone: GT\\MSGS\\SYSOP\\MESSAGE.JNL (" +
                               Folder.Path() + "/GT/MSGS/SYSOP/MESSAGE.JNL)\n");
  const std::string ControlAfter = Folder.ReadFile(Control);
  // One record more, not two: 384 bytes become 512, because the killed posting's record is taken
  // off before the new one is added.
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
