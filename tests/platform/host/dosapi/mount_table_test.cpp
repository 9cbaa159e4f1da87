// The mount table read from mountinfo text: its fields and escapes, mounts hidden under later
// ones, a container's overlay root; the table this machine gives for a run, and the looks at
// mounts and pinned folders that do not answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "mount_fixture.h"
#include "platform/host/dosapi/mounts.h"
#include "platform/host/testing/faults.h"
#include "support/temp_dir.h"

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

using namespace mount_test;

// The C++ text "\\040" is the four characters \040 in mountinfo, the octal escape for a space. An
// escape takes exactly three digits, so "/dev/loop\0403" reads as "/dev/loop 3" and the 3 stays a
// plain character.
TEST(MountInfo, ReadsEachFieldAndSkipsWhatIsNoMount) {
  const std::string Text =
      "36 35 98:0 /mnt1 /mnt/my\\040disk rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
      "37 35 98:1 / /ro ro,nosuid - squashfs /dev/loop\\0403 ro\n"
      "not a mount line\n"
      "38 35 98:2 / /short rw -\n"
      "39 35 0:50 / /last rw - tmpfs";
  const std::vector<host::MountRecord> Mounts = host::ParseMountInfo(Text);
  // Five lines give three records. The free text is dropped, and so is id 38, which has the "-"
  // separator but no type after it. Id 39 ends after its type and has no newline, yet it counts.
  // The assertion stops the test here because the indexes below need all three records.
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
  // A missing source is read as empty text; only the type is required after the separator.
  EXPECT_EQ(Mounts[2].Source, "");
}

TEST(DriveMap, AFolderMountedOverShowsOnlyTheLaterMount) {
  // Small ids as a host has them, and ids far above the count as in a container.
  for (const int Base : {0, 1000000}) {
    SCOPED_TRACE("ids from " + std::to_string(Base));
    const auto At = [Base](int Id, int Parent, const std::string& Device, const std::string& Point,
                           const std::string& Type, const std::string& Source,
                           const std::string& Options = "rw") {
      return Line(Base + Id, Base + Parent, Device, "/", Point, Type, Source, Options);
    };
    const std::string MountInfo = At(1, 0, "8:1", "/", "ext4", "/dev/sda1") +
                                  // beside each other under one parent: the later one shows
                                  At(2, 1, "8:17", "/data", "ext4", "/dev/sdb1") +
                                  At(3, 1, "8:33", "/home", "ext4", "/dev/sdc1") +
                                  At(4, 1, "11:0", "/data", "iso9660", "/dev/sr0", "ro") +
                                  // stacked: the mount on top shows, and nothing below the other
                                  At(5, 1, "8:49", "/srv", "ext4", "/dev/sdd1") +
                                  At(6, 5, "8:65", "/srv/in", "ext4", "/dev/sde1") +
                                  At(7, 5, "8:81", "/srv", "xfs", "/dev/sdf1");
    FakeHost Host;
    const host::DriveMap Drives = Map(MountInfo, Host);
    EXPECT_EQ(Letters(Drives),
              (std::vector<std::string>{"C:/", "D:/data(CDROM)", "E:/home", "F:/srv"}));
    EXPECT_EQ(Drives.Types.back(), "xfs");
    const std::map<std::string, std::string> Expect = {
        {"/data", "mounted over"}, {"/srv", "mounted over"}, {"/srv/in", "mounted over"}};
    EXPECT_EQ(Reasons(Drives), Expect);
  }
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
  // The files bound from the same disk repeat D: by their device alone: never looked at.
  EXPECT_EQ(Reasons(Drives).at("/etc/hosts"), "duplicate of D:");
  EXPECT_EQ(Reasons(Drives).at("/dev"), "pseudo");
  EXPECT_EQ(Host.Asked, (std::vector<std::string>{"/", "/data"}));

  // Without the volume, each file of that disk is looked at in turn and none is a folder.
  FakeHost Again = Host;
  Again.Asked.clear();
  const std::string WithoutData = MountInfo.substr(0, MountInfo.find("505 500"));
  const host::DriveMap Files = Map(WithoutData, Again);
  EXPECT_EQ(Letters(Files), (std::vector<std::string>{"C:/"}));
  EXPECT_EQ(Reasons(Files).at("/etc/hosts"), "not a folder");
  EXPECT_EQ(Reasons(Files).at("/etc/resolv.conf"), "not a folder");
}

TEST(HostDriveSetup, ThisMachineHasCAtTheRootAndEachFolderOnce) {
  // A null setting means the fully automatic map. It is built from the real mounts of the machine
  // running the test, so only what holds on every host is checked.
  const host::DriveSetup Setup = host::SetUpDrives(nullptr);
  ASSERT_TRUE(Setup.Error.empty());
  EXPECT_TRUE(Setup.Auto);
  const std::vector<host::DriveMapping>& Drives = Setup.Map.Drives;
  ASSERT_FALSE(Drives.empty());
  EXPECT_EQ(Drives.front().Letter, 'C');
  EXPECT_EQ(Drives.front().HostPath, "/");
  std::set<std::string> Folders;
  for (std::size_t Index = 0; Index < Drives.size(); ++Index) {
    // With nothing pinned, the letters run from C: without a gap, so index 2 must be E:.
    EXPECT_EQ(Drives[Index].Letter, static_cast<char>('C' + Index));
    // The insert reports false for a path already in the set, which would mean one folder under
    // two letters.
    EXPECT_TRUE(Folders.insert(Drives[Index].HostPath).second) << Drives[Index].HostPath;
  }
}

TEST(HostDriveSetup, APinnedFolderThatDoesNotAnswerIsKeptAsNotAnsweringAndNamed) {
  test_support::TempDir Dir;
  const std::string Board = Dir.MakeFolder("board");
  const std::string Share = Dir.MakeFolder("share");
  // The stall must be in place before the setup starts, or the share would answer at once.
  host::StallHostCallsUnder(Share);
  const auto Start = std::chrono::steady_clock::now();
  const std::string Value = "C=" + Board + ";W=" + Share + ";auto";
  const host::DriveSetup Setup = host::SetUpDrives(Value.c_str(), std::chrono::milliseconds(100));
  const auto Took = std::chrono::steady_clock::now() - Start;
  // The release comes after the time is taken and before the first assertion that can leave the
  // test, so a failure cannot leave calls stalled for later tests.
  host::ReleaseStalledHostCalls();
  ASSERT_EQ(Setup.Error, "");
  EXPECT_TRUE(Setup.Auto);
  // The deadline is 100 ms; the bound of 2 s leaves room for a slow machine and still shows that
  // the setup did not wait for the share.
  EXPECT_LT(Took, std::chrono::seconds(2));
  // The drive is searched by letter, since the number of automatic drives between C: and W:
  // depends on the machine.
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

// The threads this process has now.
int ThreadsNow() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line)) {
    if (Line.starts_with("Threads:")) {
      return std::stoi(Line.substr(8));
    }
  }
  return -1;
}

// Lets the calls on a folder go on when the test ends.
struct StallEnds {
  ~StallEnds() { host::ReleaseStalledHostCalls(); }
};

TEST(HostDriveSetup, TwoHundredMountsThatDoNotAnswerCostOneWaitAndAThreadPerLetter) {
  test_support::TempDir Dir;
  const std::string Share = Dir.MakeFolder("share");
  std::string MountInfo = Line(1, 0, "8:1", "/", "/", "ext4", "/dev/sda1");
  for (int Index = 0; Index < 200; ++Index) {
    char Name[8];
    std::snprintf(Name, sizeof Name, "/m%03d", Index);
    MountInfo += Line(100 + Index, 1, "0:" + std::to_string(100 + Index), "/", Share + Name, "nfs4",
                      "nas:/e" + std::to_string(Index));
  }
  const StallEnds Ends;
  host::StallHostCallsUnder(Share);
  const int ThreadsBefore = ThreadsNow();
  const auto Start = Clock::now();
  const host::DriveSetup Setup = host::SetUpDrivesFrom(MountInfo, nullptr, {}, milliseconds(300));
  const auto Took = Clock::now() - Start;
  // The threads of the looks left behind are still there, stuck in their calls.
  const int ThreadsMade = ThreadsNow() - ThreadsBefore;

  // One wait for all (a wait per batch of 64 took four).
  EXPECT_GE(Took, milliseconds(300));
  EXPECT_LT(Took, milliseconds(900));
  // A look only for the 23 that would take D: to Z:; the rest are past Z without one.
  EXPECT_LE(ThreadsMade, 24);
  ASSERT_EQ(Setup.Map.Drives.size(), 24U);
  EXPECT_TRUE(Setup.Map.Drives[0].Answering);
  for (std::size_t Index = 1; Index < 24; ++Index) {
    char Name[8];
    std::snprintf(Name, sizeof Name, "/m%03zu", Index - 1);
    EXPECT_EQ(Setup.Map.Drives[Index].HostPath, Share + Name);
    EXPECT_FALSE(Setup.Map.Drives[Index].Answering);
  }
  ASSERT_EQ(Setup.Map.Notices.size(), 200U);
  EXPECT_EQ(Setup.Map.Notices[22],
            "kalmex: Z: (" + Share + "/m022) did not answer within 0.3 s; left out of the report");
  EXPECT_EQ(Setup.Map.Notices[23], "kalmex: " + Share +
                                       "/m023 has no drive letter (C: to Z: are taken); pin it "
                                       "in KALMEX_DRIVES");
}

TEST(HostDriveSetup, APinnedShareThatIsAlsoAMountHasOneLetterAndOneWait) {
  test_support::TempDir Dir;
  const std::string Share = Dir.MakeFolder("share");
  const std::string MountInfo = Line(1, 0, "8:1", "/", "/", "ext4", "/dev/sda1") +
                                Line(2, 1, "0:77", "/", Share, "nfs4", "nas:/export");
  const StallEnds Ends;
  host::StallHostCallsUnder(Share);
  // A folder below the share, spelt with a detour: where it lies is judged by its name.
  const std::string Value = "W=" + Share + "/./GT/../GT;auto";
  const auto Start = Clock::now();
  const host::DriveSetup Setup =
      host::SetUpDrivesFrom(MountInfo, Value.c_str(), {}, milliseconds(300));
  const auto Took = Clock::now() - Start;
  ASSERT_EQ(Setup.Error, "");
  EXPECT_EQ(Letters(Setup.Map),
            (std::vector<std::string>{"C:/", "W:" + Share + "/./GT/../GT(silent)"}));
  EXPECT_EQ(Reasons(Setup.Map).at(Share), "duplicate of W:");
  EXPECT_EQ(Setup.Map.Notices.size(), 1U);
  EXPECT_LT(Took, milliseconds(600));
}

TEST(HostDriveSetup, APinnedLinkIsJudgedByWhereItLeadsOnceItAnswers) {
  test_support::TempDir Dir;
  const std::string Disk = Dir.MakeFolder("disk");
  const std::string Link = Dir.PathOf("link");
  ASSERT_EQ(symlink(Disk.c_str(), Link.c_str()), 0);
  const std::string MountInfo = Line(1, 0, "8:1", "/", "/", "ext4", "/dev/sda1") +
                                Line(2, 1, "8:17", "/", Disk, "ext4", "/dev/sdb1");
  // By its name the link lies on the root file system; it leads to the disk.
  const std::string Value = "L=" + Link + ";auto";
  const host::DriveSetup Setup =
      host::SetUpDrivesFrom(MountInfo, Value.c_str(), {}, milliseconds(2000));
  ASSERT_EQ(Setup.Error, "");
  EXPECT_EQ(Letters(Setup.Map), (std::vector<std::string>{"C:/", "L:" + Link}));
  EXPECT_EQ(Reasons(Setup.Map).at(Disk), "duplicate of L:");
  EXPECT_EQ(Setup.Map.Types.back(), "ext4");
  EXPECT_TRUE(Setup.Map.Notices.empty());
}

}  // namespace
