// The drive list of `kalmex --drives` from a drive table with every class of mount: which
// mounts the default list names and how it counts the rest, --all, the Use% column, and the
// JSON document parsed back against the text table.
#include "platform/host/process/drive_listing.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace host {
namespace {

// Checks the way from a DriveMap to the printed drive list. ListUnlettered sorts the mounts
// without a letter into those a DriveListing names and those it only counts; DriveListText and
// DriveListJson then render that same listing. The tests build the maps and listings by hand, so
// no real mount or drive is needed. Both renderings are made from the figures of TwoDrives, which
// lets the JSON be checked against the table.
UnletteredMount Mount(const std::string& Point, const std::string& Type, Unlettered Reason,
                      const std::string& SameAs = "") {
  return UnletteredMount{Point, Type, Reason, SameAs};
}

// A mount table with one of each: what a sysop may want to pin, and the noise.
DriveMap EveryClass() {
  // Two entries share the reason MountedOver but differ in type: tmpfs and xfs. They show that the
  // default list looks at the file system type as well as the reason.
  DriveMap Map;
  Map.Unlettered = {
      Mount("/boot/efi", "vfat", Unlettered::ZeroSize),
      Mount("/dev", "devtmpfs", Unlettered::Pseudo),
      Mount("/dev/shm", "tmpfs", Unlettered::MountedOver),
      Mount("/mnt/dead", "nfs4", Unlettered::Unreadable),
      Mount("/mnt/disk27", "ext4", Unlettered::PastZ),
      Mount("/mnt/old", "xfs", Unlettered::MountedOver),
      Mount("/proc", "proc", Unlettered::Pseudo),
      Mount("/snap/core/1", "squashfs", Unlettered::Image),
      Mount("/snap/core/2", "squashfs", Unlettered::Image),
      Mount("/srv/bind", "ext4", Unlettered::Duplicate, "D:"),
      Mount("/srv/file", "ext4", Unlettered::NotAFolder),
      Mount("/usb", "vfat", Unlettered::NotListed),
  };
  return Map;
}

// Keeps the listing's order, so one comparison checks both which mounts are named and how they are
// sorted.
std::vector<std::string> PointsOf(const DriveListing& Listing) {
  std::vector<std::string> Points;
  for (const UnletteredMount& Shown : Listing.Unlettered) {
    Points.push_back(Shown.MountPoint);
  }
  return Points;
}

TEST(DriveListingTest, TheDefaultListNamesWhatIsWorthPinningAndCountsTheRest) {
  DriveListing Listing;
  ListUnlettered(EveryClass(), false, Listing);
  // Five of the twelve mounts are named and the other seven counted as 3 + 2 + 2, so none is lost.
  // Of the two mounted over, the xfs one is named and the tmpfs one counts as pseudo.
  EXPECT_EQ(PointsOf(Listing), (std::vector<std::string>{"/mnt/dead", "/mnt/disk27", "/mnt/old",
                                                         "/srv/bind", "/usb"}));
  EXPECT_EQ(Listing.HiddenPseudo, 3U);  // /dev, /proc and the tmpfs mounted over
  EXPECT_EQ(Listing.HiddenImages, 2U);
  EXPECT_EQ(Listing.HiddenOther, 2U);  // zero size, not a folder
  const std::string Text = DriveListText(Listing);
  EXPECT_NE(Text.find("\n  3 pseudo file systems, 2 images, 2 others: --drives --all lists them\n"),
            std::string::npos)
      << Text;
  // The columns fit the longest entry shown: /mnt/disk27 has 11 characters, so /srv/bind with 9
  // gets two more spaces before the gap.
  EXPECT_NE(Text.find("  /srv/bind    ext4  duplicate of D:\n"), std::string::npos) << Text;

  DriveListing All;
  // With true, every mount is named, the three counts stay 0 and the closing line about --all
  // disappears.
  ListUnlettered(EveryClass(), true, All);
  EXPECT_EQ(All.Unlettered.size(), EveryClass().Unlettered.size());
  EXPECT_EQ(All.HiddenPseudo + All.HiddenImages + All.HiddenOther, 0U);
  EXPECT_EQ(DriveListText(All).find("--all lists them"), std::string::npos);
}

// Classes with a count of 0 are left out of the line, and a count of 1 takes the singular.
TEST(DriveListingTest, TheCountingLineNamesOnlyWhatWasLeftOut) {
  DriveMap Map;
  Map.Unlettered = {Mount("/proc", "proc", Unlettered::Pseudo)};
  DriveListing Listing;
  ListUnlettered(Map, false, Listing);
  EXPECT_NE(DriveListText(Listing).find("\n  1 pseudo file system: --drives --all lists them\n"),
            std::string::npos);
}

// Any fraction counts as a full percent: 9001 of 10000 is 90.01 and gives 91. A total of 0 gives 0
// instead of dividing by it. The cases near UINT64_MAX rule out a plain Used * 100 in 64 bits,
// which would overflow.
TEST(DriveListingTest, UsePercentIsRoundedUp) {
  struct Case {
    std::uint64_t Used;
    std::uint64_t Total;
    unsigned Percent;
  };
  for (const Case& Each : std::vector<Case>{{0, 100, 0},
                                            {1, 100, 1},
                                            {9001, 10000, 91},
                                            {100, 100, 100},
                                            {1, 3, 34},
                                            {0, 0, 0},
                                            {UINT64_MAX - 1, UINT64_MAX, 100},
                                            {UINT64_MAX / 2, UINT64_MAX, 50}}) {
    EXPECT_EQ(UsePercent(Each.Used, Each.Total), Each.Percent) << Each.Used << " " << Each.Total;
  }
}

// Builds one drive that answers and one that does not. Used and Spare add up to Total, and Used is
// 98.47 percent of it, shown as 99. The disk's State is left at its default, which the JSON
// reports as ready.
DriveListing TwoDrives() {
  DriveListing Listing;
  DriveListRow Disk;
  Disk.Letter = 'C';
  Disk.Kind = "HDDSK";
  Disk.Folder = "/srv/bbs";
  Disk.Type = "ext4";
  Disk.Total = 2147450880;
  Disk.Used = 2114682880;
  Disk.Spare = 32768000;
  // The text table prints this ready-made string, while the JSON takes the numbers above, so both
  // must be kept in step.
  Disk.Figures = "2,147,450,880  2,114,682,880     32,768,000";
  DriveListRow Cd;
  Cd.Letter = 'D';
  Cd.Kind = "CDROM";
  Cd.Folder = "/media/cd";
  Cd.State = DriveState::NotAnswering;
  Listing.Drives = {Disk, Cd};
  Listing.DeadlineText = "5 s";
  Listing.Pins = "C=/srv/bbs;D=/media/cd,cdrom;auto";
  ListUnlettered(EveryClass(), false, Listing);
  return Listing;
}

TEST(DriveListingTest, TheTextTableHasAUsePercentColumn) {
  const std::string Text = DriveListText(TwoDrives());
  // The table ends at the first blank line. For the drive that did not answer, the type becomes a
  // dash, and a message with DeadlineText stands in place of the figures.
  EXPECT_EQ(Text.substr(0, Text.find("\n\n")),
            "Drive  Kind       Folder     Type          Total           Used          Spare  Use%\n"
            "C:     HDDSK      /srv/bbs   ext4  2,147,450,880  2,114,682,880     32,768,000   99%\n"
            "D:     CDROM      /media/cd  -     did not answer within 5 s");
  EXPECT_TRUE(Text.ends_with("\n\nKALMEX_DRIVES='C=/srv/bbs;D=/media/cd,cdrom;auto'\n")) << Text;
}

TEST(DriveListingTest, TheJsonDocumentHoldsTheTextTablesFigures) {
  const DriveListing Listing = TwoDrives();
  const nlohmann::json Document = nlohmann::json::parse(DriveListJson(Listing));
  // Document is const, and its operator[] does not check for a missing element, so the size has to
  // be right before indexing.
  ASSERT_EQ(Document["drives"].size(), 2U);
  const nlohmann::json& C = Document["drives"][0];
  EXPECT_EQ(C["letter"], "C");
  EXPECT_EQ(C["kind"], "disk");
  EXPECT_EQ(C["folder"], "/srv/bbs");
  EXPECT_EQ(C["type"], "ext4");
  EXPECT_EQ(C["state"], "ready");
  EXPECT_EQ(C["total"], 2147450880U);
  EXPECT_EQ(C["used"], 2114682880U);
  EXPECT_EQ(C["spare"], 32768000U);
  EXPECT_EQ(C["use_percent"], 99);
  const nlohmann::json& D = Document["drives"][1];
  EXPECT_EQ(D["kind"], "cdrom");
  EXPECT_EQ(D["state"], "not_answering");
  // What is not known appears as null rather than as 0 or an empty string, so a reader can tell it
  // from an empty drive.
  EXPECT_TRUE(D["type"].is_null());
  EXPECT_TRUE(D["total"].is_null() && D["used"].is_null() && D["spare"].is_null());

  ASSERT_EQ(Document["without_letter"].size(), Listing.Unlettered.size());
  for (std::size_t Index = 0; Index < Listing.Unlettered.size(); ++Index) {
    EXPECT_EQ(Document["without_letter"][Index]["mount_point"],
              Listing.Unlettered[Index].MountPoint);
  }
  // Index 3 is /srv/bind, the fourth of the five mounts named by default.
  EXPECT_EQ(Document["without_letter"][3]["reason"], "duplicate");
  EXPECT_EQ(Document["without_letter"][3]["same_as"], "D:");
  // Comparing parsed documents ignores key order and spacing.
  EXPECT_EQ(Document["left_out"],
            nlohmann::json::parse(R"({"pseudo": 3, "image": 2, "other": 2})"));
  EXPECT_EQ(Document["kalmex_drives"], Listing.Pins);
}

TEST(DriveListingTest, AFolderThatIsNoUtf8StillGivesJson) {
  DriveListing Listing = TwoDrives();
  // E9h alone is not valid UTF-8, and nlohmann's dump throws on such bytes by default. The listing
  // must instead give U+FFFD, the bytes EF BF BD, so one odd folder name does not cost the whole
  // document.
  Listing.Drives[0].Folder = "/srv/b\xE9";
  const nlohmann::json Document = nlohmann::json::parse(DriveListJson(Listing));
  EXPECT_EQ(Document["drives"][0]["folder"], "/srv/b\xEF\xBF\xBD");
}

}  // namespace
}  // namespace host
