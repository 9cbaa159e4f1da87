// The mount table read from mountinfo text: its fields and escapes, mounts hidden under later
// ones, a container's overlay root; and the table this machine gives for a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "mount_fixture.h"
#include "platform/host/dosapi/mounts.h"
#include "platform/host/testing/faults.h"
#include "support/temp_dir.h"

namespace {

using namespace mount_test;

TEST(MountInfo, ReadsEachFieldAndSkipsWhatIsNoMount) {
  const std::string Text =
      "36 35 98:0 /mnt1 /mnt/my\\040disk rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
      "37 35 98:1 / /ro ro,nosuid - squashfs /dev/loop\\0403 ro\n"
      "not a mount line\n"
      "38 35 98:2 / /short rw -\n"
      "39 35 0:50 / /last rw - tmpfs";
  const std::vector<host::MountRecord> Mounts = host::ParseMountInfo(Text);
  ASSERT_EQ(Mounts.size(), 3U);
  EXPECT_EQ(Mounts[0].Id, "36");
  EXPECT_EQ(Mounts[0].Parent, "35");
  EXPECT_EQ(Mounts[0].Device, "98:0");
  EXPECT_EQ(Mounts[0].Root, "/mnt1");
  EXPECT_EQ(Mounts[0].MountPoint, "/mnt/my disk");
  EXPECT_EQ(Mounts[0].Type, "ext3");
  EXPECT_EQ(Mounts[0].Source, "/dev/root");
  EXPECT_FALSE(Mounts[0].ReadOnly);
  EXPECT_TRUE(Mounts[1].ReadOnly);
  EXPECT_EQ(Mounts[1].Source, "/dev/loop 3");
  EXPECT_EQ(Mounts[2].MountPoint, "/last");
  EXPECT_EQ(Mounts[2].Source, "");
}

TEST(DriveMap, AFolderMountedOverShowsOnlyTheLaterMount) {
  const std::string MountInfo = Line(1, 0, "8:1", "/", "/", "ext4", "/dev/sda1") +
                                // beside each other under one parent: the later one shows
                                Line(2, 1, "8:17", "/", "/data", "ext4", "/dev/sdb1") +
                                Line(3, 1, "8:33", "/", "/home", "ext4", "/dev/sdc1") +
                                Line(4, 1, "11:0", "/", "/data", "iso9660", "/dev/sr0", "ro") +
                                // stacked: the mount on top shows, and nothing below the other
                                Line(5, 1, "8:49", "/", "/srv", "ext4", "/dev/sdd1") +
                                Line(6, 5, "8:65", "/", "/srv/in", "ext4", "/dev/sde1") +
                                Line(7, 5, "8:81", "/", "/srv", "xfs", "/dev/sdf1");
  FakeHost Host;
  const host::DriveMap Drives = Map(MountInfo, Host);
  EXPECT_EQ(Letters(Drives),
            (std::vector<std::string>{"C:/", "D:/data(CDROM)", "E:/home", "F:/srv"}));
  EXPECT_EQ(Drives.Types.back(), "xfs");
  const std::map<std::string, std::string> Expect = {
      {"/data", "mounted over"}, {"/srv", "mounted over"}, {"/srv/in", "mounted over"}};
  EXPECT_EQ(Reasons(Drives), Expect);
}

TEST(DriveMap, AContainerWithAnOverlayRootHasItAsC) {
  const std::string MountInfo =
      Line(500, 400, "0:44", "/", "/", "overlay", "overlay") +
      Line(501, 500, "0:45", "/", "/proc", "proc", "proc") +
      Line(502, 500, "0:46", "/", "/dev", "tmpfs", "tmpfs") +
      Line(503, 500, "254:1", "/docker/containers/a/hosts", "/etc/hosts", "ext4", "/dev/vda1") +
      Line(504, 500, "254:1", "/docker/containers/a/resolv.conf", "/etc/resolv.conf", "ext4",
           "/dev/vda1") +
      Line(505, 500, "254:1", "/volumes/data", "/data", "ext4", "/dev/vda1");
  FakeHost Host;
  Host.Answers["/etc/hosts"] = MountProbe{true, true, false, 10};
  Host.Answers["/etc/resolv.conf"] = MountProbe{true, true, false, 10};
  const host::DriveMap Drives = Map(MountInfo, Host);
  EXPECT_EQ(Letters(Drives), (std::vector<std::string>{"C:/", "D:/data"}));
  EXPECT_EQ(Drives.Types.front(), "overlay");
  EXPECT_EQ(Reasons(Drives).at("/etc/hosts"), "not a folder");
  EXPECT_EQ(Reasons(Drives).at("/dev"), "pseudo");
}

TEST(HostDriveSetup, ThisMachineHasCAtTheRootAndEachFolderOnce) {
  const host::DriveSetup Setup = host::SetUpDrives(nullptr);
  ASSERT_TRUE(Setup.Error.empty());
  EXPECT_TRUE(Setup.Auto);
  const std::vector<host::DriveMapping>& Drives = Setup.Map.Drives;
  ASSERT_FALSE(Drives.empty());
  EXPECT_EQ(Drives.front().Letter, 'C');
  EXPECT_EQ(Drives.front().HostPath, "/");
  std::set<std::string> Folders;
  for (std::size_t Index = 0; Index < Drives.size(); ++Index) {
    EXPECT_EQ(Drives[Index].Letter, static_cast<char>('C' + Index));
    EXPECT_TRUE(Folders.insert(Drives[Index].HostPath).second) << Drives[Index].HostPath;
  }
}

TEST(HostDriveSetup, APinnedFolderThatDoesNotAnswerIsKeptAsNotAnsweringAndNamed) {
  test_support::TempDir Dir;
  const std::string Board = Dir.MakeFolder("board");
  const std::string Share = Dir.MakeFolder("share");
  host::StallHostCallsUnder(Share);
  const auto Start = std::chrono::steady_clock::now();
  const std::string Value = "C=" + Board + ";W=" + Share + ";auto";
  const host::DriveSetup Setup = host::SetUpDrives(Value.c_str(), std::chrono::milliseconds(100));
  const auto Took = std::chrono::steady_clock::now() - Start;
  host::ReleaseStalledHostCalls();
  ASSERT_EQ(Setup.Error, "");
  EXPECT_TRUE(Setup.Auto);
  EXPECT_LT(Took, std::chrono::seconds(2));
  const auto Pinned =
      std::find_if(Setup.Map.Drives.begin(), Setup.Map.Drives.end(),
                   [](const host::DriveMapping& Drive) { return Drive.Letter == 'W'; });
  ASSERT_NE(Pinned, Setup.Map.Drives.end());
  EXPECT_EQ(Pinned->HostPath, Share);
  EXPECT_FALSE(Pinned->Answering);
  EXPECT_TRUE(Setup.Map.Drives.front().Answering);
  EXPECT_EQ(Setup.Map.Notices, (std::vector<std::string>{"kalmex: W: (" + Share +
                                                         ") did not answer within 0.1 s; left "
                                                         "out of the report"}));
}

}  // namespace
