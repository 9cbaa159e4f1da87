// The message text of a posting: where it goes in its file, the lines it is made of (read
// through the report's open file, never by its name again), and the footer with the
// current year.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "posting_fixture.h"
#include "support/dos_session.h"

namespace msgbase_test {
namespace {

using msgbase_test::PrintTo;

// Postings run against prepared control, text and report files, and the whole text file is then
// compared with the bytes expected, so stray or lost bytes show up anywhere in it. The records
// written to MESSAGE.CTL choose the message number, and through it the text file and the digit of
// the start line. Placement varies the old text file, ReportLines varies the report, and the
// remaining tests cover the open handle, the year and two postings in a row.
const std::string OldMessage = "\x18SOM0\r\nan earlier message\r\n";

struct PlacementCase {
  const char* Name;
  std::optional<std::string> Before;  // 00002.MES before; none when missing
  std::string Kept;                   // the part of it the new message follows
};

class Placement : public PostingTest, public ::testing::WithParamInterface<PlacementCase> {};

// Message 13 goes into 00002.MES under SOM2.
TEST_P(Placement, AppendsBehindTheOldText) {
  const PlacementCase& Case = GetParam();
  // The last record is 12, so the posting takes 13: (13 + 9) / 10 = 2 names the file and 12 % 10 =
  // 2 is the digit.
  Folder.WriteFile(ControlFile, ControlRecords(1, 12));
  // Without a value no file is written, so the posting has to create it; an empty string gives an
  // existing file of no bytes.
  if (Case.Before) {
    Folder.WriteFile(MessageFile("00002.MES"), *Case.Before);
  }
  Folder.WriteFile(ReportFile, "A\r\nB\r\nC\r\n");
  Post();
  EXPECT_EQ(Folder.ReadFile(MessageFile("00002.MES")),
            Case.Kept + MessageBytes('2', {"A", "B", "C"}, 1994));
}

// An end mark counts only within the last 128 bytes. With 127 bytes behind it the mark is the
// first of those 128, and the text is cut there; with 128 behind it the mark lies just outside,
// and everything is kept. Of two marks, the first one decides.
INSTANTIATE_TEST_SUITE_P(
    Files, Placement,
    ::testing::Values(PlacementCase{"Missing", std::nullopt, ""}, PlacementCase{"Empty", "", ""},
                      PlacementCase{"WithoutEndMark", OldMessage, OldMessage},
                      PlacementCase{"EndMarkLast", OldMessage + "\x1A", OldMessage},
                      PlacementCase{"EndMarkThenMore", OldMessage + "\x1A\x1A junk", OldMessage},
                      PlacementCase{"EndMarkOnly", "\x1A", ""},
                      PlacementCase{"EndMarkInLast128",
                                    std::string(200, 'a') + "\x1A" + std::string(127, 'b'),
                                    std::string(200, 'a')},
                      PlacementCase{"EndMarkBeforeLast128",
                                    std::string(200, 'a') + "\x1A" + std::string(128, 'b'),
                                    std::string(200, 'a') + "\x1A" + std::string(128, 'b')}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct ReportCase {
  const char* Name;
  std::string Report;
  std::vector<std::string> Lines;
};

class ReportLines : public PostingTest, public ::testing::WithParamInterface<ReportCase> {};

// Message 11 starts 00002.MES with SOM0.
TEST_P(ReportLines, BecomeTheMessageBody) {
  const ReportCase& Case = GetParam();
  Folder.WriteFile(ControlFile, ControlRecords(1, 10));
  Folder.WriteFile(ReportFile, Case.Report);
  Post();
  EXPECT_EQ(Folder.ReadFile(MessageFile("00002.MES")), MessageBytes('0', Case.Lines, 1994));
  EXPECT_EQ(Folder.ReadFile(ReportFile), Case.Report);
}

// A last line without a line end still becomes a whole line, and nothing after an end mark is
// taken. The literal in that case is split because B is a hex digit and would otherwise be read as
// part of \x1A.
INSTANTIATE_TEST_SUITE_P(
    Reports, ReportLines,
    ::testing::Values(ReportCase{"Empty", "", {}},
                      ReportCase{"ThreeLines", "A\r\nB\r\nC\r\n", {"A", "B", "C"}},
                      ReportCase{"EmptyLineKept", "A\r\n\r\nB\r\n", {"A", "", "B"}},
                      ReportCase{"LastLineWithoutEnd", "A\r\nB", {"A", "B"}},
                      ReportCase{"EndMarkEndsTheText",
                                 "A\r\n\x1A"
                                 "B\r\n",
                                 {"A"}},
                      ReportCase{"BoxDrawingBytes",
                                 "\xC9\xCD\xBB\r\n\xBA 1\xBA\r\n",
                                 {"\xC9\xCD\xBB", "\xBA 1\xBA"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(PostingTest, TheReportIsReadFromTheStartOfItsOpenFileWhateverItsNameNowStandsFor) {
  namespace fs = std::filesystem;
  Folder.WriteFile("secret", "root's own file\r\n");
  const struct {
    const char* Name;
    std::function<void()> Swap;  // what takes the report's name once it is open
  } Cases[] = {
      {"a link to another file",
       [&] { fs::create_symlink(Folder.PathOf("secret"), Folder.PathOf(ReportFile)); }},
      {"another file", [&] { Folder.WriteFile(ReportFile, "planted\r\n"); }},
      {"nothing", [] {}},
  };
  StartPc();
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Each pass writes the report and the control file afresh and removes the text file, so all
    // three cases post message 11 into a new 00002.MES.
    Folder.WriteFile(ReportFile, "A\r\nB\r\n");
    Folder.WriteFile(ControlFile, ControlRecords(1, 10));
    fs::remove(Folder.PathOf(MessageFile("00002.MES")));
    const test_support::HeldReport Report;
    // The handle's position is not at the start, as after the report was written.
    char First = 0;
    uint16_t Done = 0;
    // This moves the position to 1. A posting that read on from there would find "\r\nB\r\n" and
    // produce an empty first line instead of "A".
    ASSERT_EQ(DosRead(Report.Handle, &First, 1, Done), DosError::None);
    // The name must be free before the swap, as create_symlink fails on an existing one. The file
    // itself stays readable through the open handle.
    fs::remove(Folder.PathOf(ReportFile));
    Case.Swap();
    MessagePosting Posting;
    PostMessage(View(AreaDir), ReportHeader(), ByteView{Version.data(), 5}, Report.Handle, Posting);
    EXPECT_EQ(Folder.ReadFile(MessageFile("00002.MES")), MessageBytes('0', {"A", "B"}, 1994));
    EXPECT_EQ(Folder.ReadFile("secret"), "root's own file\r\n");
    // This removes a link and not its target, so the next pass cannot write its report through the
    // link into "secret".
    fs::remove(Folder.PathOf(ReportFile));
  }
}

// The other tests expect 1994, so a footer with a fixed year would pass them and fail only here.
TEST_F(PostingTest, FooterCarriesTheCurrentYear) {
  StartPc(At(1996, 6, 1, 6, 10, 0));
  Post();
  EXPECT_EQ(Folder.ReadFile(MessageFile("00001.MES")), MessageBytes('0', {"Drive C:"}, 1996));
}

// The second posting reads the record that the first one wrote and takes number 2, which stays in
// 00001.MES under SOM1. Nothing may stand between the two messages.
TEST_F(PostingTest, ConsecutivePostingsFollowEachOther) {
  Post();
  Post();
  EXPECT_EQ(Folder.ReadFile(ControlFile).size(), 256U);
  EXPECT_EQ(Folder.ReadFile(MessageFile("00001.MES")),
            MessageBytes('0', {"Drive C:"}, 1994) + MessageBytes('1', {"Drive C:"}, 1994));
}

}  // namespace
}  // namespace msgbase_test
