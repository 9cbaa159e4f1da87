// The automatic drive map from mount-table texts: which file systems get letters, in which
// order, why the others get none, and how it fills the letters that KALMEX_DRIVES leaves free.
#include "platform/host/dosapi/mounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using host::DriveKind;
using host::MountProbe;
using host::Unlettered;

// One mountinfo line: id, parent, device, root, mount point, options, type and source.
std::string Line(int Id, int Parent, const std::string& Device, const std::string& Root,
                 const std::string& MountPoint, const std::string& Type, const std::string& Source,
                 const std::string& Options = "rw,relatime") {
  // Line(22, 1, "8:2", "/", "/", "ext4", "/dev/sda2") gives "22 1 8:2 / / rw,relatime shared:1 -
  // ext4 /dev/sda2 rw" and a newline. The closing options stay "rw" even for a read-only mount, so
  // "ro" appears only among the mount's own options. Nothing is escaped here, so an argument must
  // not contain a space.
  return std::to_string(Id) + " " + std::to_string(Parent) + " " + Device + " " + Root + " " +
         MountPoint + " " + Options + " shared:1 - " + Type + " " + Source + " rw\n";
}

// Answers for the mount points a test names; every other one is a folder with blocks.
struct FakeHost {
  std::map<std::string, MountProbe> Answers;
  // Each point looked at, in order and with repeats. Tests use it to prove that a mount was not
  // touched at all.
  std::vector<std::string> Asked;
  MountProbe operator()(const std::string& MountPoint) {
    // The point is recorded before the lookup, so points with the default answer are listed too.
    Asked.push_back(MountPoint);
    const auto Found = Answers.find(MountPoint);
    return Found == Answers.end() ? MountProbe{} : Found->second;
  }
};

// Pinned and RealPaths go together by index: the second holds the folder that a pinned path really
// leads to, which can differ when the path is a symlink. An empty text stands for a pinned drive
// without such a folder.
host::DriveMap Map(const std::string& MountInfo, FakeHost& Host, bool Auto = true,
                   const std::vector<host::DriveMapping>& Pinned = {},
                   const std::vector<std::string>& RealPaths = {}) {
  // The lambda holds Host by reference, so the calls land in the caller's Asked list and not in a
  // copy. FakeHost answers at once; the deadline matters here for the time printed in the notices.
  return host::MapDrives(
      host::ParseMountInfo(MountInfo), Pinned, RealPaths, Auto,
      [&](const std::string& Point) { return Host(Point); }, host::DriveAnswerDeadline);
}

// "C:/", "E:/media/cdrom(CDROM)", ... of a map's drives.
std::vector<std::string> Letters(const host::DriveMap& Map) {
  std::vector<std::string> Shown;
  for (const host::DriveMapping& Drive : Map.Drives) {
    // A drive without a medium has an empty path and shows as just "D:". The marks for a CD and
    // for silence can both follow the path.
    Shown.push_back(std::string(1, Drive.Letter) + ":" + Drive.HostPath +
                    (Drive.Kind == DriveKind::CdRom ? "(CDROM)" : "") +
                    (Drive.Answering ? "" : "(silent)"));
  }
  return Shown;
}

// Mount point -> why it has no letter, as "zero size", "duplicate of E:", ...
std::map<std::string, std::string> Reasons(const host::DriveMap& Map) {
  static const std::map<Unlettered, std::string> Names = {{Unlettered::Pseudo, "pseudo"},
                                                          {Unlettered::Image, "image"},
                                                          {Unlettered::MountedOver, "mounted over"},
                                                          {Unlettered::NotAFolder, "not a folder"},
                                                          {Unlettered::Unreadable, "unreadable"},
                                                          {Unlettered::ZeroSize, "zero size"},
                                                          {Unlettered::Duplicate, "duplicate of "},
                                                          {Unlettered::PastZ, "past Z"},
                                                          {Unlettered::NotListed, "not listed"}};
  // The result is keyed by mount point, so two unlettered mounts on one point leave a single
  // entry, the later one in the list.
  std::map<std::string, std::string> Shown;
  for (const host::UnletteredMount& Mount : Map.Unlettered) {
    // A reason missing from the table makes at() throw, so a new enumerator has to be added above
    // before a test can meet it. SameAs completes the duplicate text, as in "duplicate of E:", and
    // must be empty for the other reasons, or their texts would not match.
    Shown[Mount.MountPoint] = Names.at(Mount.Reason) + Mount.SameAs;
  }
  return Shown;
}

// The host of a sysop: disks, 15 snaps, a zero-size FUSE ISO, network shares, a CD, a USB
// backup disk, memory and pseudo file systems, bind mounts and a second mount of a disk.
std::vector<std::string> SysopHostLines() {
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
  // The snaps take ids 70 to 84 and devices 7:0 to 7:14, clear of the ids above and of the loop
  // devices 7:20 and 7:21.
  for (int Snap = 0; Snap < 15; ++Snap) {
    Lines.push_back(Line(70 + Snap, 22, "7:" + std::to_string(Snap), "/",
                         "/snap/app" + std::to_string(Snap) + "/1", "squashfs",
                         "/dev/loop" + std::to_string(Snap), "ro,nodev,relatime"));
  }
  return Lines;
}

// Each line already ends in a newline, so the lines are joined without a separator.
std::string Joined(const std::vector<std::string>& Lines) {
  std::string Text;
  for (const std::string& Each : Lines) {
    Text += Each;
  }
  return Text;
}

FakeHost SysopHost() {
  FakeHost Host;
  // The FUSE image answers and is a folder, but it has zero blocks, which alone costs it its
  // letter.
  Host.Answers["/media/iso"] = MountProbe{true, true, true, 0};
  // A single file mounted from a disk of its own: its size of 100 does not help, since it is not a
  // folder.
  Host.Answers["/etc/passwd-like"] = MountProbe{true, true, false, 100};
  return Host;
}

TEST(DriveMap, GivesLettersToTheSysopsFileSystemsOnceEachByMountPoint) {
  FakeHost Host = SysopHost();
  const host::DriveMap Drives = Map(Joined(SysopHostLines()), Host);
  // Ten file systems take C: to L: in the order of their mount points, not of their ids:
  // /media/backup (id 55) comes before /mnt/share (id 51). The CD image on a loop device gets a
  // letter as a CD-ROM, while the ext4 image on a loop device gets none. Network mounts are
  // lettered like disks.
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
  // Types runs parallel to Drives, one file system type for each letter in the same order.
  EXPECT_EQ(Drives.Types,
            (std::vector<std::string>{"ext4", "ext4", "ext4", "ext4", "iso9660", "iso9660",
                                      "fuse.sshfs", "cifs", "nfs4", "xfs"}));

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
  // Reasons() sorts by itself through its map, so the order of the list has to be checked on the
  // list itself.
  EXPECT_TRUE(std::is_sorted(
      Drives.Unlettered.begin(), Drives.Unlettered.end(),
      [](const auto& One, const auto& Other) { return One.MountPoint < Other.MountPoint; }));
  EXPECT_TRUE(Drives.Notices.empty());
  // Pseudo file systems and images are never looked at, so a dead one cannot hold the run.
  for (const std::string& Asked : Host.Asked) {
    EXPECT_FALSE(Asked.starts_with("/proc") || Asked.starts_with("/snap")) << Asked;
  }
}

TEST(DriveMap, LettersDoNotDependOnMountOrderAndFollowAMountThatGoesAway) {
  std::vector<std::string> Lines = SysopHostLines();
  FakeHost Host = SysopHost();
  const std::vector<std::string> Before = Letters(Map(Joined(Lines), Host));
  // The root line stays first and the others are turned round. Children such as /dev/shm now stand
  // before their parent /dev, so parents must be found by id and not by position.
  std::reverse(Lines.begin() + 1, Lines.end());
  EXPECT_EQ(Letters(Map(Joined(Lines), Host)), Before);

  // After umount /boot the letters close up in mount-point order: /home is D: now.
  std::erase_if(Lines, [](const std::string& Each) { return Each.find(" /boot ") != Each.npos; });
  const std::vector<std::string> After = Letters(Map(Joined(Lines), Host));
  // This guards After[1]. The removal above searches for " /boot " with both spaces, so it matches
  // the mount point field alone.
  ASSERT_GE(After.size(), 2U);
  EXPECT_EQ(After[1], "D:/home");
}

TEST(DriveMap, AContainerWithAnOverlayRootHasItAsC) {
  // An overlay at / is the container's real root and takes C:, although the same type at a docker
  // folder of the sysop's host counts as pseudo. The two file mounts and /data come from one
  // device, 254:1, and only /data is a folder that can take a letter.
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
  // The reason is the file type and not "duplicate of D:", although /data has the same device.
  EXPECT_EQ(Reasons(Drives).at("/etc/hosts"), "not a folder");
  EXPECT_EQ(Reasons(Drives).at("/dev"), "pseudo");
}

TEST(DriveMap, AFolderMountedOverShowsOnlyTheLaterMount) {
  // Both ways of covering a mount are here. The CD with id 4 is a sibling of id 2 at /data, and
  // the xfs disk with id 7 is a child of id 5 at the same /srv. Id 6 is not covered at its own
  // point, but its parent is, so it cannot be reached either.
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
  // Hidden mounts use up no letter: four visible ones take C: to F: in mount-point order.
  EXPECT_EQ(Letters(Drives),
            (std::vector<std::string>{"C:/", "D:/data(CDROM)", "E:/home", "F:/srv"}));
  EXPECT_EQ(Drives.Types.back(), "xfs");
  const std::map<std::string, std::string> Expect = {
      {"/data", "mounted over"}, {"/srv", "mounted over"}, {"/srv/in", "mounted over"}};
  EXPECT_EQ(Reasons(Drives), Expect);
}

TEST(DriveMap, PastZEachFileSystemLeftOutIsNamedOnce) {
  std::string MountInfo = Line(1, 0, "8:1", "/", "/", "ext4", "/dev/sda1");
  FakeHost Host;
  // The numbers start at 10 so that text order and number order agree; "/m9" would sort after
  // "/m10". The source /dev/md0 is the same throughout and the device number differs, which shows
  // that duplicates are told by device and not by source name.
  for (int Index = 10; Index < 40; ++Index) {
    const std::string Point = "/m" + std::to_string(Index);
    MountInfo += Line(Index, 1, "9:" + std::to_string(Index), "/", Point, "ext4", "/dev/md0");
  }
  Host.Answers["/m15"] = MountProbe{true, true, true, 0};  // takes no letter
  host::DriveMapping Pinned;
  Pinned.Letter = 'Q';
  Pinned.HostPath = "/elsewhere";
  // The empty real path ties the pinned folder to no mount, so the root is not taken for its
  // duplicate and still gets C:.
  const host::DriveMap Drives = Map(MountInfo, Host, true, {Pinned}, {""});
  // C: to Z: are 24 letters, all in use. The list is in letter order with the pinned drive in its
  // place: index 14 is 'C' + 14, which is Q:.
  ASSERT_EQ(Drives.Drives.size(), 24U);
  EXPECT_EQ(Drives.Drives[14].Letter, 'Q');
  EXPECT_EQ(Drives.Drives[14].HostPath, "/elsewhere");
  // The 22 free letters go to /m10 through /m32, which are 23 points less the empty /m15. A mount
  // with zero size therefore does not waste a letter.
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
  // 29 disks less 22 letters leaves seven notices, /m33 to /m39. The zero-size /m15 gets none,
  // since it would have had no letter anyway.
  EXPECT_EQ(Drives.Notices, Expected);
  EXPECT_EQ(Reasons(Drives).at("/m39"), "past Z");
  EXPECT_EQ(Reasons(Drives).at("/m15"), "zero size");
}

TEST(DriveMap, AMountThatDoesNotAnswerKeepsItsLetterAsNotAnswering) {
  FakeHost Host = SysopHost();
  // The false first value means that no answer came in time. The mount is not taken for unreadable
  // or empty: it keeps the letter it would have had, so the map does not shift when a server is
  // down.
  Host.Answers["/net/nas"] = MountProbe{false, true, true, 1};
  const host::DriveMap Drives = Map(Joined(SysopHostLines()), Host);
  // Index 8 counts from C:, so it is K:, the same letter as in the map where the server answers.
  EXPECT_EQ(Letters(Drives)[8], "K:/net/nas(silent)");
  EXPECT_EQ(Drives.Notices, (std::vector<std::string>{"kalmex: K: (/net/nas) did not answer "
                                                      "within 5 s; left out of the report"}));
}

// The medium follows from the kind, so a pinned drive of kind NoMedium comes with an empty folder
// and no medium.
host::DriveMapping PinnedDrive(char Letter, const std::string& Folder,
                               DriveKind Kind = DriveKind::FixedDisk) {
  host::DriveMapping Drive;
  Drive.Letter = Letter;
  Drive.HostPath = Folder;
  Drive.Kind = Kind;
  Drive.HasMedium = Kind != DriveKind::NoMedium;
  return Drive;
}

TEST(DriveMap, AutoFillsTheFreeLettersLeavingOutWhatAPinnedFolderLiesOn) {
  struct Case {
    const char* Name;
    std::vector<host::DriveMapping> Pinned;
    // One entry for each pinned drive, in the order of Pinned.
    std::vector<std::string> RealPaths;
    std::vector<std::string> Letters;
    std::map<std::string, std::string> Reasons;  // of the disks below, beside the table's own
  };
  // In the first case /var/bbs lies on the root file system, so / is left out and D: goes to
  // /boot. In the second the symlink leads to /srv/bbs/GT: the disk at /srv/bbs is left out, and /
  // takes D: because C: is pinned. In the third E: and D: are pinned, so / takes C:, /boot F: and
  // /srv/bbs G:. The result is in letter order, whatever the order of the pins.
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
    // A new host for each case keeps one case's record of asked points out of the next.
    FakeHost Host;
    const host::DriveMap Drives = Map(MountInfo, Host, true, Each.Pinned, Each.RealPaths);
    EXPECT_EQ(Letters(Drives), Each.Letters);
    std::map<std::string, std::string> Expect = Each.Reasons;
    // The tmpfs line is the same for the three cases, so its reason is added here and not repeated
    // in the table.
    Expect["/tmp"] = "pseudo";
    EXPECT_EQ(Reasons(Drives), Expect);
  }
}

TEST(DriveMap, WithoutAutoOnlyThePinnedLettersExist) {
  FakeHost Host = SysopHost();
  const host::DriveMap Drives =
      Map(Joined(SysopHostLines()), Host, false, {PinnedDrive('C', "/srv/bbs")}, {"/srv/bbs"});
  EXPECT_EQ(Letters(Drives), (std::vector<std::string>{"C:/srv/bbs"}));
  EXPECT_EQ(Drives.Types, (std::vector<std::string>{"xfs"}));
  EXPECT_TRUE(Host.Asked.empty()) << "nothing is looked at for letters that are not given";
  // Mounts that could have had a letter become "not listed", while pseudo ones keep their own
  // reason with auto off.
  const auto Reason = Reasons(Drives);
  EXPECT_EQ(Reason.at("/"), "not listed");
  EXPECT_EQ(Reason.at("/home"), "not listed");
  EXPECT_EQ(Reason.at("/proc"), "pseudo");
}

TEST(MountInfo, ReadsEachFieldAndSkipsWhatIsNoMount) {
  // Fields before the "-" are found by position, and "master:1" is an optional one that must be
  // passed over. The type and the source are counted from the separator, so a line without
  // optional fields, such as id 37, reads just as well.
  const std::string Text =
      "36 35 98:0 /mnt1 /mnt/my\\040disk rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
      "37 35 98:1 / /ro ro,nosuid - squashfs /dev/loop\\0403 ro\n"
      "not a mount line\n"
      "38 35 98:2 / /short rw -\n"
      "39 35 0:50 / /last rw - tmpfs";
  const std::vector<host::MountRecord> Mounts = host::ParseMountInfo(Text);
  // Ids 36, 37 and 39 remain. Id 38 stops at the separator and has no type, so it is skipped
  // without ending the reading of the lines after it.
  ASSERT_EQ(Mounts.size(), 3U);
  EXPECT_EQ(Mounts[0].Id, "36");
  EXPECT_EQ(Mounts[0].Parent, "35");
  EXPECT_EQ(Mounts[0].Device, "98:0");
  EXPECT_EQ(Mounts[0].Root, "/mnt1");
  EXPECT_EQ(Mounts[0].MountPoint, "/mnt/my disk");
  EXPECT_EQ(Mounts[0].Type, "ext3");
  EXPECT_EQ(Mounts[0].Source, "/dev/root");
  // Id 36 has "rw" both before and after the separator, and id 37 has "ro" in both places.
  EXPECT_FALSE(Mounts[0].ReadOnly);
  EXPECT_TRUE(Mounts[1].ReadOnly);
  EXPECT_EQ(Mounts[1].Source, "/dev/loop 3");
  EXPECT_EQ(Mounts[2].MountPoint, "/last");
  EXPECT_EQ(Mounts[2].Source, "");
}

TEST(HostDriveSetup, ThisMachineHasCAtTheRootAndEachFolderOnce) {
  // This reads the live mount table, so the test depends on the host. It therefore checks rules
  // only: C: is the root, letters have no gaps, and no folder comes twice.
  const host::DriveSetup Setup = host::SetUpDrives(nullptr);
  ASSERT_TRUE(Setup.Error.empty());
  EXPECT_TRUE(Setup.Auto);
  const std::vector<host::DriveMapping>& Drives = Setup.Map.Drives;
  // An empty list has to stop the test here, because front() on an empty vector is undefined.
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
  // Calls below the share now hang until the release further down. The board folder beside it is
  // not affected, so C: still answers.
  host::StallHostCallsUnder(Share);
  const auto Start = std::chrono::steady_clock::now();
  // Two pins and "auto" are joined by semicolons. W: is far enough up the alphabet to stand apart
  // from the letters that auto gives out first.
  const std::string Value = "C=" + Board + ";W=" + Share + ";auto";
  const host::DriveSetup Setup = host::SetUpDrives(Value.c_str(), std::chrono::milliseconds(100));
  const auto Took = std::chrono::steady_clock::now() - Start;
  // Releasing here, ahead of the assertions, also comes before Dir goes out of scope with the
  // folder still in use.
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
  // The whole list is compared, so no other drive may cause a notice. The 100 ms passed above
  // appear as "0.1 s".
  EXPECT_EQ(Setup.Map.Notices, (std::vector<std::string>{"kalmex: W: (" + Share +
                                                         ") did not answer within 0.1 s; left "
                                                         "out of the report"}));
}

}  // namespace
