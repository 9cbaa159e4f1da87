// The automatic drive map from mount-table texts: which file systems get letters, in which
// order, why the others get none, and how it fills the letters that KALMEX_DRIVES leaves free.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "mount_fixture.h"
#include "platform/host/dosapi/mounts.h"

namespace {

using namespace mount_test;

// The host of a sysop: disks, 15 snaps, a zero-size FUSE ISO, network shares, a CD, a USB
// backup disk, memory and pseudo file systems, bind mounts and a second mount of a disk.
std::vector<std::string> SysopHostLines() {
  // Which rows share a letter turns on the device number, the third argument. 8:17 stands in three
  // rows: /home shows the disk from its root, /srv/www shows its folder /www, and /mnt/again shows
  // the root once more. One of them holds the letter, so /home becomes E: and the other two are
  // duplicates of E:. 8:2 comes back in the same way at /etc/hosts-like, a duplicate of C:. A row
  // added here also needs its letter or its reason in the first test, which compares both lists
  // whole.
  std::vector<std::string> Lines = {
      Line(22, 1, "8:2", "/", "/", "ext4", "/dev/sda2"),
      Line(23, 22, "0:5", "/", "/proc", "proc", "proc"),
      Line(24, 22, "0:20", "/", "/sys", "sysfs", "sysfs"),
      Line(25, 24, "0:26", "/", "/sys/fs/cgroup", "cgroup2", "cgroup2"),
      Line(26, 22, "0:6", "/", "/dev", "devtmpfs", "udev"),
      Line(27, 26, "0:27", "/", "/dev/shm", "tmpfs", "tmpfs"),
      Line(28, 22, "0:28", "/", "/run", "tmpfs", "tmpfs"),
      Line(29, 22, "8:1", "/", "/boot", "ext4", "/dev/sda1"),
      Line(30, 22, "8:17", "/", "/home", "ext4", "/dev/sdb1"),
      Line(31, 22, "8:33", "/", "/srv/bbs", "xfs", "/dev/sdc1"),
      Line(50, 22, "0:50", "/", "/media/iso", "fuse.fuseiso", "fuseiso"),
      Line(51, 22, "0:51", "/", "/mnt/share", "fuse.sshfs", "sysop@nas:/share"),
      Line(52, 22, "0:52", "/", "/net/nas", "nfs4", "nas:/export"),
      Line(53, 22, "0:53", "/", "/mnt/win", "cifs", "//win/c"),
      Line(54, 22, "11:0", "/", "/media/cdrom", "iso9660", "/dev/sr0", "ro"),
      Line(55, 22, "8:49", "/", "/media/backup", "ext4", "/dev/sdd1"),
      Line(56, 22, "8:17", "/www", "/srv/www", "ext4", "/dev/sdb1"),
      Line(57, 22, "8:17", "/", "/mnt/again", "ext4", "/dev/sdb1"),
      Line(58, 22, "7:20", "/", "/mnt/disk-image", "ext4", "/dev/loop20", "ro,relatime"),
      Line(59, 22, "7:21", "/", "/mnt/cd-image", "iso9660", "/dev/loop21", "ro"),
      Line(60, 22, "0:60", "/", "/var/lib/docker/overlay2/x/merged", "overlay", "overlay"),
      Line(61, 22, "8:2", "/var/lib/hosts", "/etc/hosts-like", "ext4", "/dev/sda2"),
      Line(62, 22, "8:65", "/file", "/etc/passwd-like", "ext4", "/dev/sde1"),
  };
  // The loop devices run from 7:0 to 7:14 and the mount ids from 70 to 84, clear of 7:20, 7:21 and
  // the ids above, so no snap can pass for a duplicate. Each has to come out as an image.
  for (int Snap = 0; Snap < 15; ++Snap) {
    Lines.push_back(Line(70 + Snap, 22, "7:" + std::to_string(Snap), "/",
                         "/snap/app" + std::to_string(Snap) + "/1", "squashfs",
                         "/dev/loop" + std::to_string(Snap), "ro,nodev,relatime"));
  }
  return Lines;
}

// Nothing is put between the entries, so each one has to bring its own line end.
std::string Joined(const std::vector<std::string>& Lines) {
  std::string Text;
  for (const std::string& Each : Lines) {
    Text += Each;
  }
  return Text;
}

// Sets the two answers that differ from what the fixture gives for other mount points: the ISO is
// a folder with zero blocks, and /etc/passwd-like has 100 blocks but is no folder. Each of them
// must cost its mount point the letter, for a different reason.
FakeHost SysopHost() {
  FakeHost Host;
  Host.Answers["/media/iso"] = MountProbe{true, true, true, 0};
  Host.Answers["/etc/passwd-like"] = MountProbe{true, true, false, 100};
  return Host;
}

// Letters go by the order of the mount points as text, not by the order of the table:
// /media/backup has the last ordinary disk row and still gets F:, ahead of /srv/bbs at L:. The 38
// rows split into 10 letters and 28 reasons, and both lists are compared whole, so a mount point
// that turns up in neither or in both fails the test.
TEST(DriveMap, GivesLettersToTheSysopsFileSystemsOnceEachByMountPoint) {
  FakeHost Host = SysopHost();
  const host::DriveMap Drives = Map(Joined(SysopHostLines()), Host);
  const std::vector<std::string> Expected = {"C:/",
                                             "D:/boot",
                                             "E:/home",
                                             "F:/media/backup",
                                             "G:/media/cdrom(CDROM)",
                                             "H:/mnt/cd-image(CDROM)",
                                             "I:/mnt/share",
                                             "J:/mnt/win",
                                             "K:/net/nas",
                                             "L:/srv/bbs"};
  EXPECT_EQ(Letters(Drives), Expected);
  // Types runs in step with the drives, entry for entry: the fifth type, iso9660, belongs to the
  // fifth drive, G:.
  EXPECT_EQ(Drives.Types,
            (std::vector<std::string>{"ext4", "ext4", "ext4", "ext4", "iso9660", "iso9660",
                                      "fuse.sshfs", "cifs", "nfs4", "xfs"}));

  // Being on a loop device does not settle the matter. The ext4 file system on /dev/loop20 is an
  // image without a letter, while the iso9660 one on /dev/loop21 is lettered as the CD-ROM H:, so
  // it must be absent here.
  std::map<std::string, std::string> Expect = {{"/proc", "pseudo"},
                                               {"/sys", "pseudo"},
                                               {"/sys/fs/cgroup", "pseudo"},
                                               {"/dev", "pseudo"},
                                               {"/dev/shm", "pseudo"},
                                               {"/run", "pseudo"},
                                               {"/var/lib/docker/overlay2/x/merged", "pseudo"},
                                               {"/media/iso", "zero size"},
                                               {"/srv/www", "duplicate of E:"},
                                               {"/mnt/again", "duplicate of E:"},
                                               {"/etc/hosts-like", "duplicate of C:"},
                                               {"/etc/passwd-like", "not a folder"},
                                               {"/mnt/disk-image", "image"}};
  for (int Snap = 0; Snap < 15; ++Snap) {
    Expect["/snap/app" + std::to_string(Snap) + "/1"] = "image";
  }
  EXPECT_EQ(Reasons(Drives), Expect);
  // Reasons gives a map, which sorts by itself and so hides the order of the list; the order is
  // therefore checked on Unlettered directly.
  EXPECT_TRUE(std::is_sorted(
      Drives.Unlettered.begin(), Drives.Unlettered.end(),
      [](const auto& One, const auto& Other) { return One.MountPoint < Other.MountPoint; }));
  // A mount left out for one of the reasons above is recorded without a notice to the user.
  EXPECT_TRUE(Drives.Notices.empty());
  // Pseudo file systems and images are never looked at, so a dead one cannot hold the run.
  for (const std::string& Asked : Host.Asked) {
    EXPECT_FALSE(Asked.starts_with("/proc") || Asked.starts_with("/snap")) << Asked;
  }
}

// Letters have to stay put between runs even when the same disks were mounted in another order,
// and must close up when one of them is gone.
TEST(DriveMap, LettersDoNotDependOnMountOrderAndFollowAMountThatGoesAway) {
  std::vector<std::string> Lines = SysopHostLines();
  FakeHost Host = SysopHost();
  const std::vector<std::string> Before = Letters(Map(Joined(Lines), Host));
  // The root row stays first and the rest is turned round, so children such as /dev/shm now come
  // before their parents. /mnt/again and /srv/www also come before /home, yet /home must still be
  // the one of the three that holds the letter.
  std::reverse(Lines.begin() + 1, Lines.end());
  EXPECT_EQ(Letters(Map(Joined(Lines), Host)), Before);

  // After umount /boot the letters close up in mount-point order: /home is D: now.
  std::erase_if(Lines, [](const std::string& Each) { return Each.find(" /boot ") != Each.npos; });
  const std::vector<std::string> After = Letters(Map(Joined(Lines), Host));
  // Stops the test before After[1] reads past the end of a list that came out too short.
  ASSERT_GE(After.size(), 2U);
  EXPECT_EQ(After[1], "D:/home");
}

// C: to Z: are 24 letters. The root takes C: and the pin holds Q:, so the disks share 22, and
// those left over must each give one notice and the reason "past Z".
TEST(DriveMap, PastZEachFileSystemLeftOutIsNamedOnce) {
  std::string MountInfo = Line(1, 0, "8:1", "/", "/", "ext4", "/dev/sda1");
  FakeHost Host;
  // Two-digit numbers make text order and number order agree; with /m9 in the list, it would sort
  // behind /m39. The source is /dev/md0 in each row, but the device numbers 9:10 to 9:39 differ,
  // so none counts as a duplicate of another.
  for (int Index = 10; Index < 40; ++Index) {
    const std::string Point = "/m" + std::to_string(Index);
    MountInfo += Line(Index, 1, "9:" + std::to_string(Index), "/", Point, "ext4", "/dev/md0");
  }
  // A zero-size disk must not use up a letter. If /m15 took one, the 22 letters would end at /m31
  // instead of /m32, and eight disks would be left over.
  Host.Answers["/m15"] = MountProbe{true, true, true, 0};  // takes no letter
  host::DriveMapping Pinned;
  Pinned.Letter = 'Q';
  Pinned.HostPath = "/elsewhere";
  // The last argument holds one real path for each pinned drive, in the same order, so the two
  // lists must be equally long.
  const host::DriveMap Drives = Map(MountInfo, Host, true, {Pinned}, {""});
  ASSERT_EQ(Drives.Drives.size(), 24U);
  // The drives are sorted by letter with the pin in its place: counting C: as 0, Q: is 14. The
  // automatic letters step over it, from P: to R:.
  EXPECT_EQ(Drives.Drives[14].Letter, 'Q');
  EXPECT_EQ(Drives.Drives[14].HostPath, "/elsewhere");
  EXPECT_EQ(Drives.Drives.back().HostPath, "/m32");
  // 29 disks with blocks, 22 letters left after C: and Q:.
  const std::vector<std::string> Expected = {
      "kalmex: /m33 has no drive letter (C: to Z: are taken); pin it in KALMEX_DRIVES",
      "kalmex: /m34 has no drive letter (C: to Z: are taken); pin it in KALMEX_DRIVES",
      "kalmex: /m35 has no drive letter (C: to Z: are taken); pin it in KALMEX_DRIVES",
      "kalmex: /m36 has no drive letter (C: to Z: are taken); pin it in KALMEX_DRIVES",
      "kalmex: /m37 has no drive letter (C: to Z: are taken); pin it in KALMEX_DRIVES",
      "kalmex: /m38 has no drive letter (C: to Z: are taken); pin it in KALMEX_DRIVES",
      "kalmex: /m39 has no drive letter (C: to Z: are taken); pin it in KALMEX_DRIVES"};
  // Comparing the whole list checks three things at once: one notice for each disk, in mount-point
  // order, and none for /m15, which lost its letter for another reason.
  EXPECT_EQ(Drives.Notices, Expected);
  EXPECT_EQ(Reasons(Drives).at("/m39"), "past Z");
  EXPECT_EQ(Reasons(Drives).at("/m15"), "zero size");
}

// The root takes C: and 23 letters remain for the 30 disks /m10 to /m39. /m10 to /m30 take 21 of
// them in each case, so the folders of the board decide just who gets the last two.
TEST(DriveMap, WhenLettersRunShortTheBoardsFileSystemsComeFirst) {
  std::string MountInfo = Line(1, 0, "8:1", "/", "/", "ext4", "/dev/sda1");
  for (int Index = 10; Index < 40; ++Index) {
    const std::string Point = "/m" + std::to_string(Index);
    // Each disk is mounted twice under one device number. The second mount must lead to the same
    // file system when a board folder lies on it, without taking a letter itself.
    MountInfo += Line(Index, 1, "9:" + std::to_string(Index), "/", Point, "ext4", "/dev/md0") +
                 Line(Index + 100, 1, "9:" + std::to_string(Index), "/", Point + "-again", "ext4",
                      "/dev/md0");
  }
  // Memory gets no letter even when the working folder lies there, as the third case shows:
  // /tmp/work does not change the choice.
  MountInfo += Line(200, 1, "0:40", "/", "/tmp", "tmpfs", "tmpfs");
  struct Case {
    const char* Name;
    std::vector<std::string> BoardFolders;
    std::vector<int> LastLettered;  // after /m10 to /m30, by mount point
  };
  // In the last case /m36-again/GT lies on disk 9:36, so that disk moves ahead of /m32. The letter
  // still goes to /m36, its first mount point: /m31 gets Y: and /m36 gets Z:.
  const std::vector<Case> Cases = {
      {"no board folder", {}, {31, 32}},
      {"GTPATH on the last disk, the working folder on the one before",
       {"/m39/bbs/GT", "/m38/work"},
       {38, 39}},
      {"the board on the root file system and in memory", {"/var/bbs", "/tmp/work"}, {31, 32}},
      {"the board on the second mount of a disk", {"/m36-again/GT"}, {31, 36}},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    FakeHost Host;
    // MapDrives is called directly here to hand it the board folders. The lambda holds Host by
    // reference, so the questions are logged in this Host, where the check of Asked below finds
    // them.
    const host::DriveMap Drives = host::MapDrives(
        host::ParseMountInfo(MountInfo), {}, {}, true,
        [&](const std::string& Point) { return Host(Point); }, host::DriveAnswerDeadline,
        Each.BoardFolders);
    // 21 numbers from the loop and two from the case make 23, which fills D: to Z: exactly.
    std::vector<int> Numbers;
    for (int Index = 10; Index <= 30; ++Index) {
      Numbers.push_back(Index);
    }
    Numbers.insert(Numbers.end(), Each.LastLettered.begin(), Each.LastLettered.end());
    // The letters still go by mount point, the root first.
    std::vector<std::string> Expected = {"C:/"};
    std::vector<std::string> LookedAt = {"/"};
    for (std::size_t Index = 0; Index < Numbers.size(); ++Index) {
      const std::string Point = "/m" + std::to_string(Numbers[Index]);
      // Index runs from 0 to 22, and 'D' + 22 is 'Z', so the letter cannot run past the alphabet.
      Expected.push_back(std::string(1, static_cast<char>('D' + Index)) + ":" + Point);
      LookedAt.push_back(Point);
    }
    EXPECT_EQ(Letters(Drives), Expected);
    // What takes no letter is never looked at: the file systems past Z:, the second mounts.
    std::sort(LookedAt.begin(), LookedAt.end());
    // The order of the questions is left open. Comparing the sorted lists still counts repeats, so
    // a mount point that is asked twice fails the test.
    std::sort(Host.Asked.begin(), Host.Asked.end());
    EXPECT_EQ(Host.Asked, LookedAt);
    // 30 disks less 23 letters leaves seven, whichever disks the board brings forward.
    EXPECT_EQ(Drives.Notices.size(), 7U);
    const std::map<std::string, std::string> Reason = Reasons(Drives);
    // Built from the result itself, so that the duplicates below are held against the letters
    // really given. Their order was already checked above.
    std::map<std::string, std::string> LetterOf;
    for (const host::DriveMapping& Drive : Drives.Drives) {
      LetterOf[Drive.HostPath] = std::string(1, Drive.Letter) + ":";
    }
    for (int Index = 10; Index < 40; ++Index) {
      const std::string Point = "/m" + std::to_string(Index);
      const auto Lettered = LetterOf.find(Point);
      // A duplicate names the letter of its disk or, when the disk has none, its first mount
      // point. In the first case /m10-again is a "duplicate of D:" and /m39-again a "duplicate of
      // /m39".
      EXPECT_EQ(Reason.at(Point + "-again"),
                "duplicate of " + (Lettered != LetterOf.end() ? Lettered->second : Point));
      // A lettered disk has no reason, and at() would throw for it, so only the disks without a
      // letter are asked for theirs.
      if (Lettered == LetterOf.end()) {
        EXPECT_EQ(Reason.at(Point), "past Z");
      }
    }
  }
}

// A network share that hangs must not shift the letters of the drives: /net/nas stays at K:,
// marked as silent, and the user gets one notice.
TEST(DriveMap, AMountThatDoesNotAnswerKeepsItsLetterAsNotAnswering) {
  FakeHost Host = SysopHost();
  // The first field says whether the mount point answered. With false there, the folder and the
  // block count that follow must not decide anything.
  Host.Answers["/net/nas"] = MountProbe{false, true, true, 1};
  const host::DriveMap Drives = Map(Joined(SysopHostLines()), Host);
  // Index 8 is K:, counting from C: at 0.
  EXPECT_EQ(Letters(Drives)[8], "K:/net/nas(silent)");
  EXPECT_EQ(Drives.Notices, (std::vector<std::string>{"kalmex: K: (/net/nas) did not answer "
                                                      "within 5 s; left out of the report"}));
}

// Builds a pinned drive by hand, without going through the parser. The medium follows from the
// kind, so a NoMedium drive cannot be made with one by mistake.
host::DriveMapping PinnedDrive(char Letter, const std::string& Folder,
                               DriveKind Kind = DriveKind::FixedDisk) {
  host::DriveMapping Drive;
  Drive.Letter = Letter;
  Drive.HostPath = Folder;
  Drive.Kind = Kind;
  Drive.HasMedium = Kind != DriveKind::NoMedium;
  return Drive;
}

// A file system that holds a pinned folder is already reachable through that letter, so auto must
// leave it out and name the letter as the reason. The folder's real path decides this, not the
// path as pinned.
TEST(DriveMap, AutoFillsTheFreeLettersLeavingOutWhatAPinnedFolderLiesOn) {
  struct Case {
    const char* Name;
    std::vector<host::DriveMapping> Pinned;
    // One entry for each pinned drive, in the same order, with symbolic links already followed.
    std::vector<std::string> RealPaths;
    std::vector<std::string> Letters;
    std::map<std::string, std::string> Reasons;  // of the disks below, beside the table's own
  };
  // The deepest mount point above the real path is the one left out. /srv/bbs/GT lies below both /
  // and /srv/bbs, but only /srv/bbs loses its letter, and the root still gets D:. In the third
  // case E: and D: are taken, so auto deals out C:, F: and G:, and the result is sorted by letter
  // although E: was pinned first.
  const std::vector<Case> Cases = {
      {"a board folder on the root file system: no root in auto",
       {PinnedDrive('C', "/var/bbs")},
       {"/var/bbs"},
       {"C:/var/bbs", "D:/boot", "E:/home", "F:/srv/bbs"},
       {{"/", "duplicate of C:"}}},
      {"the board on its own disk, a symlink to it pinned",
       {PinnedDrive('C', "/bbs-link")},
       {"/srv/bbs/GT"},
       {"C:/bbs-link", "D:/", "E:/boot", "F:/home"},
       {{"/srv/bbs", "duplicate of C:"}}},
      {"letters pinned out of order, one without a medium",
       {PinnedDrive('E', "/home/files"), PinnedDrive('D', "", DriveKind::NoMedium)},
       {"/home/files", ""},
       {"C:/", "D:", "E:/home/files", "F:/boot", "G:/srv/bbs"},
       {{"/home", "duplicate of E:"}}},
  };
  const std::string MountInfo = Line(1, 0, "8:1", "/", "/", "ext4", "/dev/sda1") +
                                Line(2, 1, "8:2", "/", "/boot", "ext4", "/dev/sda2") +
                                Line(3, 1, "8:17", "/", "/home", "ext4", "/dev/sdb1") +
                                Line(4, 1, "8:33", "/", "/srv/bbs", "xfs", "/dev/sdc1") +
                                Line(5, 1, "0:30", "/", "/tmp", "tmpfs", "tmpfs");
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    FakeHost Host;
    const host::DriveMap Drives = Map(MountInfo, Host, true, Each.Pinned, Each.RealPaths);
    EXPECT_EQ(Letters(Drives), Each.Letters);
    std::map<std::string, std::string> Expect = Each.Reasons;
    // The memory file system is in the table for each case, so its reason is added here rather
    // than repeated in the cases.
    Expect["/tmp"] = "pseudo";
    EXPECT_EQ(Reasons(Drives), Expect);
  }
}

// Without auto the table still serves to look up the type of a pinned folder, here xfs for
// /srv/bbs, and that must work without asking the host about any mount point.
TEST(DriveMap, WithoutAutoOnlyThePinnedLettersExist) {
  FakeHost Host = SysopHost();
  const host::DriveMap Drives =
      Map(Joined(SysopHostLines()), Host, false, {PinnedDrive('C', "/srv/bbs")}, {"/srv/bbs"});
  EXPECT_EQ(Letters(Drives), (std::vector<std::string>{"C:/srv/bbs"}));
  EXPECT_EQ(Drives.Types, (std::vector<std::string>{"xfs"}));
  EXPECT_TRUE(Host.Asked.empty()) << "nothing is looked at for letters that are not given";
  const auto Reason = Reasons(Drives);
  // Disks that auto would have lettered are "not listed", while /proc keeps the reason it has with
  // auto: being a pseudo file system counts before the question whether letters are given at all.
  EXPECT_EQ(Reason.at("/"), "not listed");
  EXPECT_EQ(Reason.at("/home"), "not listed");
  EXPECT_EQ(Reason.at("/proc"), "pseudo");
}

}  // namespace
