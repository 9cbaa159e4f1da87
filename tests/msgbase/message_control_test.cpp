// The control record of a posting: its number, place, bytes, text file name and start line,
// and the areas that cannot take a message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/dosfile.h"
#include "platform/host/pc/machine.h"
#include "posting_fixture.h"
#include "support/dos_session.h"

namespace msgbase_test {
namespace {

using msgbase_test::PrintTo;

using ::testing::HasSubstr;

// Each test prepares an area folder, tries to post on the simulated PC and compares the resulting
// bytes with values worked out by hand. The parameterised suites pair a case struct with a fixture
// class, and the case's Name becomes part of the test's name. Numbering and refusal cases vary
// what MESSAGE.CTL or the area path holds beforehand, while field and date cases vary the header
// or the clock. A test that needs a given clock calls StartPc before it makes a date or posts.
struct NumberingCase {
  const char* Name;
  std::string Before;  // MESSAGE.CTL before the posting
  int Number;
  uint32_t Offset;
  const char* FileName;
  char Digit;
};

class Numbering : public PostingTest, public ::testing::WithParamInterface<NumberingCase> {};

// The number alone fixes the text file and the start line: the file is (Number + 9) / 10 and the
// digit is (Number - 1) % 10. Number 42 gives 51 / 10 = 5, so 00005.MES, and 41 % 10 = 1, so SOM1.
TEST_P(Numbering, TakesTheNumberAfterTheLastWholeRecord) {
  const NumberingCase& Case = GetParam();
  Folder.WriteFile(ControlFile, Case.Before);
  const MessagePosting Posting = Post();

  EXPECT_EQ(Posting.Number, Case.Number);
  EXPECT_EQ(std::string(Posting.FileName.Bytes, Posting.FileName.Length), Case.FileName);
  EXPECT_EQ(std::string(Posting.StartLine.Bytes, Posting.StartLine.Length),
            std::string("\x18SOM") + Case.Digit);
  const std::string After = Folder.ReadFile(ControlFile);
  // One record goes right behind the whole ones, so a partial tail is overwritten: 3 records and
  // 50 bytes are 434 bytes before and 384 + 128 = 512 after. A wrong size ends the test here,
  // because substr below throws when its start lies past the end.
  ASSERT_EQ(After.size(), Case.Offset + 128);
  EXPECT_EQ(After.substr(0, Case.Offset), Case.Before.substr(0, Case.Offset));
  EXPECT_EQ(After.substr(Case.Offset + 1, 2), Word(Case.Number));
  EXPECT_TRUE(Folder.Exists(MessageFile(Case.FileName)));
}

// Records 118 to 120 must lead to 121 and not to 4, which tells reading the last record from
// counting records. Numbers 10 and 11 lie on either side of a change of text file.
// HighByteOfNumber needs both bytes of 300 (012Ch), as the low byte alone would lead to 45. A file
// of 100 bytes holds no whole record, so it counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Areas, Numbering,
    ::testing::Values(
        NumberingCase{"Empty", "", 1, 0, "00001.MES", '0'},
        NumberingCase{"FortyOneRecords", ControlRecords(1, 41), 42, 5248, "00005.MES", '1'},
        NumberingCase{"LastRecordNotCount", ControlRecords(118, 120), 121, 384, "00013.MES", '0'},
        NumberingCase{"TenthOfItsFile", ControlRecords(1, 9), 10, 1152, "00001.MES", '9'},
        NumberingCase{"FirstOfItsFile", ControlRecords(1, 10), 11, 1280, "00002.MES", '0'},
        NumberingCase{"HighByteOfNumber", ControlRecords(299, 300), 301, 256, "00031.MES", '0'},
        NumberingCase{"Highest", ControlRecord(32766), 32767, 128, "03277.MES", '6'},
        NumberingCase{"PartialTail", ControlRecords(1, 3) + std::string(50, 'x'), 4, 384,
                      "00001.MES", '3'},
        NumberingCase{"OnlyAPartialRecord", std::string(100, '\x07'), 1, 0, "00001.MES", '0'}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Unlike the Empty case above, there is no MESSAGE.CTL at all here, so the posting has to make the
// file instead of stopping because it is missing.
TEST_F(PostingTest, MissingControlFileIsCreatedForMessageOne) {
  const MessagePosting Posting = Post();
  EXPECT_EQ(Posting.Number, 1);
  EXPECT_EQ(Folder.ReadFile(ControlFile).size(), 128U);
  EXPECT_TRUE(Folder.Exists(MessageFile("00001.MES")));
}

struct FullCase {
  const char* Name;
  int LastNumber;
};

class FullArea : public PostingTest, public ::testing::WithParamInterface<FullCase> {};

// After 32767 the next number would not fit a signed 16-bit field, and -1 + 1 = 0 or -5 + 1 = -4
// is no message number. Records 1 and 2 in front are valid, so the last record alone causes the
// refusal.
TEST_P(FullArea, RefusesANumberOutsideTheField) {
  const std::string Before = ControlRecords(1, 2) + ControlRecord(GetParam().LastNumber);
  Folder.WriteFile(ControlFile, Before);
  const std::string Report = PostAndStop();
  EXPECT_THAT(Report, HasSubstr(ErrorText(DosError::MessageAreaFull)));
  EXPECT_THAT(Report, HasSubstr("MESSAGE.CTL"));
  // The refusal has to come before either file is touched: the control records stay as they were
  // and no text file appears.
  EXPECT_EQ(Folder.ReadFile(ControlFile), Before);
  EXPECT_TRUE(Folder.List("AREA/GTMSGS").empty());
}

INSTANTIATE_TEST_SUITE_P(Areas, FullArea,
                         ::testing::Values(FullCase{"Highest", 32767}, FullCase{"MinusOne", -1},
                                           FullCase{"Negative", -5}, FullCase{"Lowest", -32768}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct AreaDirCase {
  const char* Name;
  // A std::string and not a C string, because one case has a NUL inside that must count towards
  // the length.
  std::string AreaDir;
  uint16_t Code;
  const char* Path;  // what the error report names
};

class UnusableAreaDir : public PostingTest, public ::testing::WithParamInterface<AreaDirCase> {};

TEST_P(UnusableAreaDir, StopsBeforeAnythingIsWritten) {
  const AreaDirCase& Case = GetParam();
  StartPc();
  MessagePosting Posting;
  try {
    const ByteView AreaDir{Case.AreaDir.data(), static_cast<uint32_t>(Case.AreaDir.size())};
    const test_support::HeldReport Report;
    PostMessage(AreaDir, ReportHeader(), View("1.05"), Report.Handle, Posting);
    // FAIL returns from the test at once, so the folder checks at the end run only after a stop.
    FAIL() << "the posting went through";
  } catch (const host::Stopped& Stop) {
    EXPECT_THAT(Stop.Report, HasSubstr(ErrorText(Case.Code)));
    EXPECT_THAT(Stop.Report, HasSubstr(Case.Path));
  }
  EXPECT_EQ(Folder.List(), (std::vector<std::string>{"AREA", ReportFile}));
  // Even an empty MESSAGE.CTL would show up here as a second name, so the stop must come before
  // the control file is created.
  EXPECT_EQ(Folder.List("AREA"), std::vector<std::string>{"GTMSGS"});
}

// An area folder so long that "\MESSAGE.CTL" behind it would be cut to "\MESSAGE.CT": the
// folder itself exists (every "\." stays in AREA), so the cut name could be created.
std::string AreaDirTooLong() {
  // The name starts with 7 bytes and grows by 2, so it ends at exactly 501. With the 12 bytes of
  // "\MESSAGE.CTL" that makes 513, and the cut name has 512.
  std::string Dir = "C:\\AREA";
  while (Dir.size() < 501) {
    Dir += "\\.";
  }
  return Dir;
}

// The Nul case gives its length as 20, which is 19 characters of path and the NUL itself; without
// the count the string would end before the NUL. An empty area has an error code of its own, while
// the other cases report a path that was not found.
INSTANTIATE_TEST_SUITE_P(
    Areas, UnusableAreaDir,
    ::testing::Values(AreaDirCase{"Empty", "", DosError::NoMessageArea, "MESSAGE.CTL"},
                      AreaDirCase{"TooLong", AreaDirTooLong(), DosError::PathNotFound,
                                  "C:\\AREA\\.\\."},
                      // The SM line cut short by a NUL would name
                      // MESSAGE.CTL itself as the area.
                      AreaDirCase{"Nul", std::string("C:\\AREA\\MESSAGE.CTL\0", 20),
                                  DosError::PathNotFound, "C:\\AREA\\MESSAGE.CTL"},
                      AreaDirCase{"ControlBytes", "C:\\AREA\x1B]2;t\x07", DosError::PathNotFound,
                                  "C:\\AREA\x1B"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The whole record of the run's own header, after a last record that holds FFh in every
// byte but its number: nothing of it may come through.
TEST_F(PostingTest, RecordIsBuiltFieldByField) {
  Folder.WriteFile(ControlFile, ControlRecords(1, 40) + ControlRecord(41, '\xFF'));
  MessageHeader Header = ReportHeader();
  // The leading zero shows that the node is read as decimal: 045 must become 45, not the octal 37.
  Assign(Header.NetAddress, View("123/045"));
  Post(Header);

  // The widths add up to 1 + 2 + 3 * 31 + 9 + 2 + 6 + 1 + 2 + 2 + 1 + 9 = 128. The three texts
  // therefore start at 3, 34 and 65, the date at 96, the net at 105, the time at 107, the weekday
  // at 113 and the node at 116, which are the offsets the cases below rely on.
  const std::string Expected = std::string(1, '\0') + Word(42) + Field("KALMEX v1.05\xE1", 31) +
                               Field("Joe Sysop", 31) + Field("HardDisk(s) Usuage Report", 31) +
                               Field("12-21-94", 9) + Word(123) + Field("14:30", 6) + "\x04" +
                               std::string(2, '\0') + Word(45) + "\x01" + std::string(9, '\0');
  ASSERT_EQ(Expected.size(), 128U);
  // RecordAt counts from 0, so index 41 is the record of message 42.
  EXPECT_EQ(RecordAt(41), Expected);
}

struct FieldCase {
  const char* Name;
  std::function<void(MessageHeader&)> Change;
  host::LocalDateTime When;
  uint32_t Offset;
  std::string Expected;
};

class RecordField : public PostingTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(RecordField, HoldsItsValue) {
  const FieldCase& Case = GetParam();
  MessageHeader Header = ReportHeader();
  Case.Change(Header);
  // The clock has to be set before the posting, because the time in the record follows it and not
  // the header.
  StartPc(Case.When);
  Post(Header);
  // Only as many bytes as Expected holds are compared, so a case can check one field or run on
  // into the next to show where the first one ends.
  EXPECT_EQ(RecordAt(0).substr(Case.Offset, Case.Expected.size()), Case.Expected);
}

const host::LocalDateTime Afternoon = At(1994, 12, 21, 3, 14, 30);
void Unchanged(MessageHeader&) {}
// The lambda keeps only the pointer, so Address must outlive it; the callers here pass string
// literals.
std::function<void(MessageHeader&)> WithAddress(const char* Address) {
  return [Address](MessageHeader& Header) { Assign(Header.NetAddress, View(Address)); };
}

// Hour 0 is written as 24, and an hour below 10 gets a blank in front. Blank or empty addresses
// give 0 for both net and node. In "  7/ 9x" leading blanks are skipped and the digits end at the
// x, which leaves 7 and 9.
INSTANTIATE_TEST_SUITE_P(
    Fields, RecordField,
    ::testing::Values(
        FieldCase{"SenderOfFullWidth",
                  [](MessageHeader& Header) {
                    // These 26 letters and 5 digits fill all 31 bytes, so no zero byte separates
                    // them from the recipient that follows at 34.
                    Assign(Header.FromName, View("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"));
                  },
                  Afternoon, 3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234Joe Sysop"},
        FieldCase{"EmptyRecipient", [](MessageHeader& Header) { Clear(Header.ToName); }, Afternoon,
                  34, std::string(31, '\0') + "HardDisk"},
        FieldCase{"MidnightHour", Unchanged, At(1994, 12, 21, 3, 0, 7), 107, Field("24:07", 6)},
        FieldCase{"MorningHour", Unchanged, At(1994, 12, 21, 3, 9, 30), 107, Field(" 9:30", 6)},
        FieldCase{"LastMinute", Unchanged, At(1994, 12, 21, 3, 23, 59), 107, Field("23:59", 6)},
        FieldCase{"TenOClock", Unchanged, At(1994, 12, 21, 3, 10, 5), 107, Field("10:05", 6)},
        FieldCase{"Net", WithAddress("123/045"), Afternoon, 105, Word(123)},
        FieldCase{"Node", WithAddress("123/045"), Afternoon, 116, Word(45)},
        FieldCase{"BlankNet", WithAddress("       "), Afternoon, 105, Word(0)},
        FieldCase{"BlankNode", WithAddress("       "), Afternoon, 116, Word(0)},
        FieldCase{"EmptyNet", WithAddress(""), Afternoon, 105, Word(0)},
        FieldCase{"EmptyNode", WithAddress(""), Afternoon, 116, Word(0)},
        FieldCase{"LeadingBlanksNet", WithAddress("  7/ 9x"), Afternoon, 105, Word(7)},
        FieldCase{"DigitsUpToANonDigitNode", WithAddress("  7/ 9x"), Afternoon, 116, Word(9)},
        FieldCase{"LargestNet", WithAddress("999/999"), Afternoon, 105, Word(999)},
        FieldCase{"ShortAddressNode", WithAddress("12"), Afternoon, 116, Word(12)}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct DateCase {
  const char* Name;
  host::LocalDateTime When;
  const char* MessageDate;
  // One more than the weekday given to At: Sunday is 0 there and 1 here, Saturday 6 and 7.
  uint8_t WeekdayCode;
};

class MessageDate : public PostingTest, public ::testing::WithParamInterface<DateCase> {};

// The date is checked twice, first in the header as MakeMessageDate fills it from the clock, then
// in the record, so a failure shows which of the two steps went wrong.
TEST_P(MessageDate, IsMadeFromTheSystemDate) {
  const DateCase& Case = GetParam();
  StartPc(Case.When);
  MessageHeader Header = ReportHeader();
  MakeMessageDate(Header.MessageDate, Header.WeekdayCode);
  EXPECT_EQ(std::string(Header.MessageDate.Bytes, Header.MessageDate.Length), Case.MessageDate);
  EXPECT_EQ(Header.WeekdayCode, Case.WeekdayCode);

  Post(Header);
  const std::string Record = RecordAt(0);
  EXPECT_EQ(Record.substr(96, 9), Field(Case.MessageDate, 9));
  EXPECT_EQ(static_cast<uint8_t>(Record[113]), Case.WeekdayCode);
}

// The month is padded with a blank but the day with a zero, and the year keeps its last two
// digits, so 2000 becomes 00.
INSTANTIATE_TEST_SUITE_P(
    Dates, MessageDate,
    ::testing::Values(DateCase{"NewYear2000", At(2000, 1, 1, 6, 12, 0), " 1-01-00", 7},
                      DateCase{"ChristmasSunday", At(1994, 12, 25, 0, 12, 0), "12-25-94", 1},
                      DateCase{"MarchTuesday", At(1995, 3, 7, 2, 12, 0), " 3-07-95", 3},
                      DateCase{"OctoberMonday", At(1995, 10, 2, 1, 12, 0), "10-02-95", 2}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace msgbase_test
