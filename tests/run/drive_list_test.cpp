// kalmex --drives, run for real: the sample board's table and this machine's own map, line by
// line; the pasted KALMEX_DRIVES line gives the same letters back, each mount point pinned as
// one; a mount pin on a folder that is not one leaves its drive out; a bad table ends with
// the run's own status and line; and nothing of the board is read or written.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host/dosapi/mounts.h"
#include "process.h"
#include "run_fixture.h"
#include "support/temp_dir.h"

namespace run_test {
namespace {

// A line feed ends a line and does not open another, so "a\n\nb\n" gives "a", "" and "b". The
// tests rely on this: back() is the last line that was printed, and blank lines between sections
// keep their place.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Split;
  std::size_t Start = 0;
  while (Start < Text.size()) {
    const std::size_t End = Text.find('\n', Start);
    // For a last line without a line feed End is npos, and substr cuts the oversized length down
    // to what is left.
    Split.push_back(Text.substr(Start, End - Start));
    Start = End == std::string::npos ? Text.size() : End + 1;
  }
  return Split;
}

std::string Padded(std::string Text, std::size_t Width) {
  // The larger of both sizes is used because resize would otherwise cut a text that is wider than
  // its column.
  Text.resize(std::max(Text.size(), Width), ' ');
  return Text;
}

std::vector<host::MountRecord> MountTable() {
  // Read afresh at each call, so the result is the mount table of that moment. It describes the
  // mounts this test process sees.
  std::ifstream In("/proc/self/mountinfo");
  return host::ParseMountInfo(
      std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>()));
}

// The type of the file system that holds Folder: the mount with the longest mount point
// that the folder's real path starts with.
std::string TypeOf(const std::string& Folder) {
  // Given a null buffer, realpath allocates the result, which has to be freed here. If it fails
  // the path is empty, only "/" can match, and the root's type is returned.
  char* Real = realpath(Folder.c_str(), nullptr);
  const std::string Path = Real != nullptr ? Real : "";
  free(Real);
  std::string Type;
  std::size_t Longest = 0;
  for (const host::MountRecord& Mount : MountTable()) {
    const std::string& Point = Mount.MountPoint;
    // The slash after the mount point keeps /mnt/a from holding /mnt/ab. The root is tested by
    // itself, as adding a slash would make it "//".
    const bool Holds = Point == "/" || Path == Point || Path.starts_with(Point + "/");
    // With >= a later record replaces an earlier one for the same mount point, so the last of
    // several stacked mounts gives the type.
    if (Holds && Point.size() >= Longest) {
      Longest = Point.size();
      Type = Mount.Type;
    }
  }
  return Type;
}

// Total is 13 characters wide, Used and Spare 15 with their leading blanks, and Use% 6. The
// figures in the rows below line up with these ends.
const std::string Heads = "        Total           Used          Spare  Use%";

// The words of a line, between runs of blanks.
std::vector<std::string> Words(const std::string& Line) {
  std::vector<std::string> Found;
  std::size_t Start = Line.find_first_not_of(' ');
  while (Start != std::string::npos) {
    // find gives npos for the last word, so the end is capped at the line's size. The search for
    // the next word then starts there, finds nothing and ends the loop.
    const std::size_t End = std::min(Line.find(' ', Start), Line.size());
    Found.push_back(Line.substr(Start, End - Start));
    Start = Line.find_first_not_of(' ', End);
  }
  return Found;
}

// Three figures as the report prints them (byte counts, or counts that share one unit), and
// the percentage used.
bool AreFigures(const std::string& Text) {
  // Two forms pass: three plain counts such as "1,000 200 800 20%", or three counts each followed
  // by its unit, such as "60 GB 57 GB 3 GB 95%". Only the shape is checked, not whether the
  // numbers add up.
  std::vector<std::string> Parts = Words(Text);
  // The first character that is no digit must be the last one, so the percentage is a whole number
  // without sign or decimal point.
  if (Parts.empty() || !Parts.back().ends_with('%') ||
      Parts.back().find_first_not_of("0123456789") != Parts.back().size() - 1) {
    return false;
  }
  Parts.pop_back();
  const auto IsCount = [](const std::string& Count) {
    return !Count.empty() && Count.find_first_not_of("0123456789,") == std::string::npos;
  };
  if (Parts.size() == 3) {
    return std::all_of(Parts.begin(), Parts.end(), IsCount);
  }
  static const std::set<std::string> Units = {"KB", "MB", "GB", "TB", "PB"};
  // The second and third unit must equal the first, since the figures of a row share one unit.
  return Parts.size() == 6 && IsCount(Parts[0]) && IsCount(Parts[2]) && IsCount(Parts[4]) &&
         Units.count(Parts[1]) == 1 && Parts[3] == Parts[1] && Parts[5] == Parts[1];
}
// The fixed reasons, compared as whole texts. "duplicate of " is missing here because it goes on
// with a name, and it is matched by its start instead.
const std::set<std::string> Reasons = {
    "pseudo",         "image",     "mounted over", "not a folder",
    "cannot be read", "zero size", "past Z:",      "not listed (KALMEX_DRIVES has no auto)"};

// The section of mounts without a letter, from its head to the blank line after it: each
// line names a mount of this machine and a known reason, in mount point order, and with the
// mounts that are drives they are all the mounts there are.
void ExpectEveryOtherMountNamed(const std::vector<std::string>& Shown, std::size_t Head,
                                std::size_t End, const std::multiset<std::string>& Drives) {
  // An ASSERT that fails here leaves only this function; the calling test goes on.
  ASSERT_LT(Head, End);
  EXPECT_EQ(Shown[Head], "Without a letter:");
  // Multisets, because several mounts can share one mount point and each of them needs a line of
  // its own.
  std::multiset<std::string> Named;
  std::string Previous;
  for (std::size_t Index = Head + 1; Index < End; ++Index) {
    const std::string& Line = Shown[Index];
    const std::vector<std::string> Parts = Words(Line);
    ASSERT_TRUE(Line.starts_with("  ") && Parts.size() >= 3) << Line;
    // The type is looked for behind the mount point, which may contain the same text. In "  /proc
    // proc  pseudo" the search starts at 7 and finds the type at 9, not at 3 inside the path. The
    // reason is the rest of the line from 15 on, as it can be several words.
    const std::size_t TypeEnd = Line.find(Parts[1], 2 + Parts[0].size()) + Parts[1].size();
    const std::size_t ReasonAt = Line.find_first_not_of(' ', TypeEnd);
    const std::string Reason = Line.substr(ReasonAt);
    EXPECT_TRUE(Reasons.contains(Reason) || Reason.starts_with("duplicate of ")) << Reason;
    // Equal neighbours are allowed, since a mount point can be listed more than once.
    EXPECT_LE(Previous, Parts[0]);
    Previous = Parts[0];
    Named.insert(Parts[0]);
  }
  std::multiset<std::string> Mounted;
  for (const host::MountRecord& Mount : MountTable()) {
    Mounted.insert(Mount.MountPoint);
  }
  // The lettered mounts are added before the comparison, so a mount that is missing and one that
  // is named twice both fail. The table is read after the binary has run, so the mounts must not
  // change in between.
  Named.insert(Drives.begin(), Drives.end());
  EXPECT_EQ(Named, Mounted);
}

class DriveListTest : public ::testing::Test {
 protected:
  DriveListTest() { CopySampleBoard(Board); }
  // Passing an empty argument list runs the job itself in place of the list, which lets a test
  // compare the two with the same environment.
  ProcessResult Run(const std::vector<std::string>& Environment,
                    const std::vector<std::string>& Arguments = {"--drives"}) const {
    std::vector<std::string> Full = {"TERM=xterm", "PATH=/usr/bin:/bin"};
    Full.insert(Full.end(), Environment.begin(), Environment.end());
    std::vector<std::string> Command = {KALMEX_BINARY};
    Command.insert(Command.end(), Arguments.begin(), Arguments.end());
    return RunWithoutTerminal(Command, Full, Board.Path());
  }
  test_support::TempDir Board;
};

TEST_F(DriveListTest, TheSampleBoardsTableLineByLine) {
  const std::string Control = Board.ReadFile(std::string(AreaDir) + "/MESSAGE.CTL");
  // One drive of each sort: C: with figures fixed by its geometry, D: with the live figures of a
  // folder, and E: without any folder.
  const std::string Pins = "C=" + Board.Path() + ",geometry=512:64:65535:1000;D=" + Board.Path() +
                           "/GT,cdrom;E=,nomedia";
  const ProcessResult Result = Run({"KALMEX_DRIVES=" + Pins}, {"--drives", "--all"});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Errors;
  EXPECT_EQ(Result.Errors, "");
  const std::vector<std::string> Shown = Lines(Result.Output);
  // The fewest lines possible are the heads, three drives, a blank, the section's head, one mount,
  // a blank and the line to paste. The fixed indexes below rely on it.
  ASSERT_GE(Shown.size(), 9U) << Result.Output;

  const std::size_t FolderWidth = Board.Path().size() + 5;  // ".../GT" and two blanks
  const std::string Type = TypeOf(Board.Path());
  // The column is never narrower than its own head, "Type", and two blanks follow it.
  const std::size_t TypeWidth = std::max<std::size_t>(Type.size(), 4) + 2;
  EXPECT_EQ(Shown[0], "Drive  Kind       " + Padded("Folder", FolderWidth) +
                          Padded("Type", TypeWidth) + Heads);
  // A cluster is 512 * 64 = 32768 bytes: 65535 of them are the total, 1000 are spare. Used is
  // about 98.5 percent of the total and is shown as 99, so the percentage is rounded up.
  EXPECT_EQ(Shown[1], "C:     HDDSK      " + Padded(Board.Path(), FolderWidth) +
                          Padded(Type, TypeWidth) +
                          "2,147,450,880  2,114,682,880     32,768,000   99%");
  const std::string CdStart =
      "D:     CDROM      " + Padded(Board.Path() + "/GT", FolderWidth) + Padded(Type, TypeWidth);
  EXPECT_EQ(Shown[2].substr(0, CdStart.size()), CdStart);
  // D: has no geometry, so its figures may change at any time and only their form can be checked.
  EXPECT_TRUE(AreFigures(Shown[2].substr(CdStart.size()))) << Shown[2];
  EXPECT_EQ(Shown[3], "E:     no medium  " + Padded("", FolderWidth) + "-");
  EXPECT_EQ(Shown[4], "");
  ASSERT_EQ(Shown[Shown.size() - 2], "");
  // No drive folders are passed: the pins name folders inside the board, which are no mount
  // points, and there is no auto. Every mount of the machine must therefore appear in this
  // section.
  ExpectEveryOtherMountNamed(Shown, 5, Shown.size() - 2, {});
  EXPECT_EQ(Shown.back(), "KALMEX_DRIVES='" + Pins + "'");

  // Nothing of the board was touched, and GTPATH was not needed.
  EXPECT_FALSE(Board.Exists("kalmex.rpt"));
  EXPECT_EQ(Board.ReadFile(std::string(AreaDir) + "/MESSAGE.CTL"), Control);
}

// Letter, kind, folder and type of each drive line, without the figures (which move while
// the machine runs).
std::vector<std::vector<std::string>> DriveColumns(const std::vector<std::string>& Shown) {
  std::vector<std::vector<std::string>> Drives;
  for (std::size_t Index = 1; Index < Shown.size() && !Shown[Index].empty(); ++Index) {
    std::vector<std::string> Columns = Words(Shown[Index]);
    // Cuts to four columns but never pads, so a line that is too short can still be noticed by its
    // size. "no medium" counts as two words here, which gives "E:", "no", "medium" and "-".
    Columns.resize(std::min<std::size_t>(Columns.size(), 4));
    Drives.push_back(Columns);
  }
  return Drives;
}

TEST_F(DriveListTest, ThisMachinesOwnMapAndItsPastedLineGiveTheSameLetters) {
  // Without KALMEX_DRIVES the map is made from the machine's mounts. The two options come in the
  // other order than elsewhere, which must make no difference.
  const ProcessResult Result = Run({}, {"--all", "--drives"});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Errors;
  const std::vector<std::string> Shown = Lines(Result.Output);
  ASSERT_GE(Shown.size(), 6U) << Result.Output;
  EXPECT_TRUE(Shown[0].starts_with("Drive  Kind       Folder")) << Shown[0];
  EXPECT_TRUE(Shown[0].ends_with(Heads));
  const std::vector<std::vector<std::string>> Drives = DriveColumns(Shown);
  ASSERT_FALSE(Drives.empty());
  EXPECT_EQ(Drives[0], (std::vector<std::string>{"C:", "HDDSK", "/", TypeOf("/")}));
  std::multiset<std::string> Folders;
  for (std::size_t Index = 0; Index < Drives.size(); ++Index) {
    const std::vector<std::string>& Columns = Drives[Index];
    ASSERT_EQ(Columns.size(), 4U) << Shown[Index + 1];
    // The letters run on from C: without a gap, in the order of the lines.
    EXPECT_EQ(Columns[0], std::string(1, static_cast<char>('C' + Index)) + ":");
    EXPECT_TRUE(Columns[1] == "HDDSK" || Columns[1] == "CDROM") << Columns[1];
    EXPECT_TRUE(Shown[Index + 1].starts_with(Columns[0] + "     " + Columns[1]));
    // Steps over the four columns one by one, each search starting where the last one ended, so
    // that a type whose name also occurs in the folder is not found too early. What remains are
    // the figures.
    std::size_t After = 0;
    for (const std::string& Column : Columns) {
      After = Shown[Index + 1].find(Column, After) + Column.size();
    }
    EXPECT_TRUE(AreFigures(Shown[Index + 1].substr(After))) << Shown[Index + 1];
    Folders.insert(Columns[2]);
  }
  // Before the section come the heads, one line for each drive and a blank line: with two drives
  // its head is at index 4.
  const std::size_t Head = Drives.size() + 2;
  ASSERT_LT(Head + 2, Shown.size());
  ExpectEveryOtherMountNamed(Shown, Head, Shown.size() - 2, Folders);
  const std::string& Pasted = Shown.back();
  ASSERT_TRUE(Pasted.starts_with("KALMEX_DRIVES='C=/")) << Pasted;
  ASSERT_TRUE(Pasted.ends_with(";auto'")) << Pasted;
  // Every letter of the automatic map is a mount point's, pinned as one.
  for (std::size_t Entry = Pasted.find('='); (Entry = Pasted.find(';', Entry)) != std::string::npos;
       ++Entry) {
    EXPECT_EQ(Pasted.substr(Entry - 6, 6), ",mount") << Pasted;
  }

  // Pinned as the line says, the letters stay as they were.
  const std::string Value = Pasted.substr(15, Pasted.size() - 16);
  const ProcessResult Again = Run({"KALMEX_DRIVES=" + Value}, {"--drives", "--all"});
  ASSERT_EQ(Again.ExitStatus, 0) << Again.Errors;
  const std::vector<std::string> ShownAgain = Lines(Again.Output);
  // The figures are left out of this comparison, as they may have changed between the two runs.
  EXPECT_EQ(DriveColumns(ShownAgain), Drives);
  EXPECT_EQ(ShownAgain.back(), Pasted);
}

TEST_F(DriveListTest, AMountPinOnAFolderThatIsNoMountPointLeavesTheDriveOut) {
  // F: is pinned as a mount but leads to an ordinary folder, while R: leads to the root, which is
  // a mount point though the pin does not say so.
  const std::string Pins =
      "C=" + Board.Path() + ",geometry=512:64:65535:1000;F=" + Board.Path() + "/GT,mount;R=/";
  const ProcessResult Listed = Run({"KALMEX_DRIVES=" + Pins});
  ASSERT_EQ(Listed.ExitStatus, 0) << Listed.Errors;
  EXPECT_EQ(Listed.Errors, "");
  const std::vector<std::string> Shown = Lines(Listed.Output);
  ASSERT_GE(Shown.size(), 4U) << Listed.Output;
  EXPECT_TRUE(Shown[2].starts_with("F:     HDDSK      " + Board.Path() + "/GT")) << Shown[2];
  // The reason stands where the figures would be. The drive keeps its line in the list, unlike in
  // the posted table below.
  EXPECT_TRUE(Shown[2].ends_with("  is not mounted")) << Shown[2];
  // The mount flag stays where it was given and comes to the pin of a mount point.
  EXPECT_EQ(Shown.back(), "KALMEX_DRIVES='C=" + Board.Path() + ",geometry=512:64:65535:1000;F=" +
                              Board.Path() + "/GT,mount;R=/,mount'");

  // The same table is now used for a real post. A drive that is not mounted gives a line on
  // standard error, but the run still ends with status 0 and posts the other drives.
  const ProcessResult Ran = Run(
      {"KALMEX_DRIVES=" + Pins, "GTPATH=C:\\GT", "KALMEX_HISTORY=off", "KALMEX_WARN_DAYS=0"}, {});
  EXPECT_EQ(Ran.ExitStatus, 0) << Ran.Errors;
  EXPECT_EQ(Ran.Errors,
            "kalmex: F: (" + Board.Path() + "/GT) is not mounted; left out of the report\n");
  const std::string Text = Board.ReadFile(std::string(AreaDir) + "/GTMSGS/00005.MES");
  EXPECT_NE(Text.find("\xB3 R: HDDSK \xB3"), std::string::npos);
  EXPECT_EQ(Text.find("F: HDDSK"), std::string::npos);
  // Below the table the drive's line says why it has no row.
  const std::size_t Line = Text.find("\r\n F: ");
  ASSERT_NE(Line, std::string::npos) << Text;
  // Starts behind the CR LF that was found and ends before the next one, so only this one line is
  // checked.
  const std::string Said = Text.substr(Line + 2, Text.find("\r\n", Line + 2) - Line - 2);
  EXPECT_TRUE(Said.ends_with("  is not mounted; left out of the table")) << Said;
}

// The lines of the section of mounts without a letter, without its head.
std::vector<std::string> UnletteredLines(const std::vector<std::string>& Shown) {
  const auto Head = std::find(Shown.begin(), Shown.end(), "Without a letter:");
  const auto End = std::find(Head, Shown.end(), "");
  // Without the head both iterators are at the end, and the check keeps Head + 1 from going past
  // it.
  return Head == Shown.end() ? std::vector<std::string>{} : std::vector<std::string>(Head + 1, End);
}

TEST_F(DriveListTest, TheDefaultListKeepsWhatIsWorthPinningAndCountsTheRest) {
  const ProcessResult All = Run({}, {"--drives", "--all"});
  const ProcessResult Default = Run({});
  ASSERT_EQ(All.ExitStatus, 0) << All.Errors;
  ASSERT_EQ(Default.ExitStatus, 0) << Default.Errors;
  std::vector<std::string> Kept;
  std::size_t Pseudo = 0;
  std::size_t Images = 0;
  std::size_t Others = 0;
  for (const std::string& Line : UnletteredLines(Lines(All.Output))) {
    const std::vector<std::string> Parts = Words(Line);
    ASSERT_GE(Parts.size(), 3U) << Line;
    // The reason can be several words, so it is taken from its first word to the end of the line.
    const std::string Reason = Line.substr(Line.find(Parts[2], 2 + Parts[0].size()));
    // A mount that is mounted over counts as pseudo only if its own type is one. With another type
    // it belongs to the lines that the default list keeps.
    if (Reason == "pseudo" || (Reason == "mounted over" && host::IsPseudoType(Parts[1]))) {
      ++Pseudo;
    } else if (Reason == "image") {
      ++Images;
    } else if (Reason == "zero size" || Reason == "not a folder") {
      ++Others;
    } else {
      Kept.push_back(Parts[0] + " " + Reason);
    }
  }
  std::vector<std::string> Shown = UnletteredLines(Lines(Default.Output));
  if (Pseudo + Images + Others > 0) {
    ASSERT_FALSE(Shown.empty());
    // A copy and not a reference, as the line is removed from the vector straight after.
    const std::string Counting = Shown.back();
    Shown.pop_back();
    EXPECT_TRUE(Counting.ends_with(": --drives --all lists them")) << Counting;
    if (Pseudo > 0) {
      // The text searched for stops before a possible plural s, so it fits one file system as well
      // as many.
      EXPECT_NE(Counting.find(std::to_string(Pseudo) + " pseudo file system"), std::string::npos)
          << Counting;
    }
  }
  std::vector<std::string> ShownKept;
  for (const std::string& Line : Shown) {
    const std::vector<std::string> Parts = Words(Line);
    // The mount point and the reason are joined with one blank, as the columns of the two lists
    // may have different widths.
    ShownKept.push_back(Parts[0] + " " + Line.substr(Line.find(Parts[2], 2 + Parts[0].size())));
  }
  EXPECT_EQ(ShownKept, Kept);
}

// The figures of a text drive line as byte counts: "2,147,450,880  0  1,000  99%" gives
// {2147450880, 0, 1000, 99}.
std::vector<std::uint64_t> Counts(const std::string& Figures) {
  std::vector<std::uint64_t> Found;
  // Takes byte counts only: on a unit such as GB stoull would find no digits and throw.
  for (std::string Word : Words(Figures)) {
    std::erase_if(Word, [](char Byte) { return Byte == ',' || Byte == '%'; });
    Found.push_back(std::stoull(Word));
  }
  return Found;
}

TEST_F(DriveListTest, TheJsonDocumentIsTheTextTable) {
  // D: has 300000 clusters of 2048 bytes, 614400000 in total, and none free: a full disc.
  const std::string Pins = "C=" + Board.Path() + ",geometry=512:64:65535:1000;D=" + Board.Path() +
                           "/GT,cdrom,geometry=2048:1:300000:0;E=,nomedia;auto";
  // The empty value stands for a run without KALMEX_DRIVES, so the automatic map is compared as
  // well as a pinned table.
  for (const std::string& Value : {Pins, std::string()}) {
    SCOPED_TRACE(Value);
    const std::vector<std::string> Environment =
        Value.empty() ? std::vector<std::string>{}
                      : std::vector<std::string>{"KALMEX_DRIVES=" + Value};
    const ProcessResult Text = Run(Environment, {"--drives", "--all"});
    const ProcessResult Json = Run(Environment, {"--json", "--drives", "--all"});
    ASSERT_EQ(Json.ExitStatus, 0) << Json.Errors;
    EXPECT_EQ(Json.Errors, Text.Errors);
    const nlohmann::json Document = nlohmann::json::parse(Json.Output);
    const std::vector<std::string> Shown = Lines(Text.Output);
    const std::vector<std::vector<std::string>> Columns = DriveColumns(Shown);
    ASSERT_EQ(Document["drives"].size(), Columns.size());
    for (std::size_t Index = 0; Index < Columns.size(); ++Index) {
      const nlohmann::json& Drive = Document["drives"][Index];
      const std::string Letter = Drive["letter"];
      ASSERT_EQ(Columns[Index][0], Letter + ":");
      // A drive without a medium has no folder, type or figures to compare. Its text reads "no
      // medium", so the second word of the line is "no".
      if (Drive["state"] == "no_medium") {
        EXPECT_EQ(Columns[Index][1], "no");
        continue;
      }
      EXPECT_EQ(Columns[Index][1], Drive["kind"] == "cdrom" ? "CDROM" : "HDDSK");
      EXPECT_EQ(Columns[Index][2], Drive["folder"]);
      // The text shows a dash where the document has a null type.
      EXPECT_EQ(Columns[Index][3], Drive["type"].is_null() ? "-" : Drive["type"]);
      if (!Value.empty()) {
        // Pinned figures: the text shows byte counts that do not move between the two runs.
        ASSERT_EQ(Drive["state"], "ready");
        std::size_t After = 0;
        for (const std::string& Column : Columns[Index]) {
          After = Shown[Index + 1].find(Column, After) + Column.size();
        }
        EXPECT_EQ(Counts(Shown[Index + 1].substr(After)),
                  (std::vector<std::uint64_t>{Drive["total"], Drive["used"], Drive["spare"],
                                              Drive["use_percent"]}));
      }
    }
    const std::vector<std::string> Unlettered = UnletteredLines(Shown);
    ASSERT_EQ(Document["without_letter"].size(), Unlettered.size());
    for (std::size_t Index = 0; Index < Unlettered.size(); ++Index) {
      // Compared index by index, so the order must agree as well as the mount points.
      EXPECT_EQ(Words(Unlettered[Index])[0], Document["without_letter"][Index]["mount_point"]);
    }
    // The document holds the bare value, and the text line wraps it in the variable's name and
    // quotes for the shell.
    EXPECT_EQ("KALMEX_DRIVES='" + Document["kalmex_drives"].get<std::string>() + "'", Shown.back());
  }
}

TEST_F(DriveListTest, ABadTableEndsWithStatusThreeAndTheRunsOwnLine) {
  for (const std::string& Value :
       {"C=" + Board.Path() + ";auto;auto", "C=" + Board.Path() + "/none", std::string("A=/")}) {
    SCOPED_TRACE(Value);
    const ProcessResult Listed = Run({"KALMEX_DRIVES=" + Value});
    // The empty argument list runs the job. Both ways must fail alike, with the same status and
    // the same text, before the list prints anything.
    const ProcessResult Ran = Run({"KALMEX_DRIVES=" + Value, "GTPATH=C:\\GT"}, {});
    EXPECT_EQ(Listed.ExitStatus, 3);
    EXPECT_EQ(Listed.Output, "");
    EXPECT_EQ(Ran.ExitStatus, 3);
    EXPECT_EQ(Listed.Errors, Ran.Errors);
    EXPECT_TRUE(Listed.Errors.starts_with("kalmex: KALMEX_DRIVES: entry \"")) << Listed.Errors;
  }
}

}  // namespace
}  // namespace run_test
