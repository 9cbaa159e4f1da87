// Journals that a posting did not leave, or that no longer fit the base: not a file, cut
// short, of another area, of the first version, forged to name bytes the posting never
// wrote. Each is set aside with one line and the run posts, the base's old bytes untouched.
// And the journal's removal whose folder sync keeps failing: the posting is done, told, and
// nothing is undone without the journal.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/host/dosapi/services.h"
#include "posting_fixture.h"

namespace {

// Folder syncs left before every further one fails with EIO; below 0, none fails.
std::atomic<int> FolderSyncsLeft{-1};

}  // namespace

// Stands in for the C library's fsync in this test program, failing folder syncs on demand.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int fsync(int Descriptor) {
  using Sync = int (*)(int);
  static const auto RealSync = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
  struct stat Status {};
  if (FolderSyncsLeft.load() >= 0 && fstat(Descriptor, &Status) == 0 && S_ISDIR(Status.st_mode)) {
    if (FolderSyncsLeft.load() == 0) {
      errno = EIO;
      return -1;
    }
    --FolderSyncsLeft;
  }
  return RealSync(Descriptor);
}

namespace msgbase_test {
namespace {

using msgbase_test::PrintTo;
namespace fs = std::filesystem;

constexpr const char* SetAsideFile = "AREA/MESSAGE.JN~";
const std::string OldControl = ControlRecords(118, 120);
const std::string OldText = "\x18SOM8\r\nmessage 118\r\n \r\nfooter\r\n";
const std::string TextName = MessageFile("00013.MES");

std::string Little(uint32_t Value, int Width) {
  std::string Bytes;
  for (int Index = 0; Index < Width; ++Index) {
    Bytes += static_cast<char>(Value >> (8 * Index));
  }
  return Bytes;
}

uint32_t Fnv(std::string_view Bytes, bool UpperCase = false) {
  uint32_t Sum = 2166136261U;
  for (const char Byte : Bytes) {
    Sum = (Sum ^ static_cast<uint8_t>(UpperCase ? std::toupper(Byte) : Byte)) * 16777619U;
  }
  return Sum;
}

// What a journal says of its posting: the base before it, and what it wrote.
struct PlannedJournal {
  uint32_t ControlSize = 384;
  uint32_t TextSize = static_cast<uint32_t>(OldText.size());
  uint32_t Number = 121;
  bool Existed = true;
  std::string Area = "C:\\AREA\\MESSAGE.CTL";
  std::string Text = "\x18SOM0\r\na posting never made\r\n";
};

// A journal whose checksum holds, of the second version or of the first.
std::string SecondJournal(const PlannedJournal& Plan) {
  const std::string Record = ControlRecord(static_cast<int>(Plan.Number), 'k');
  std::string Bytes =
      std::string("KXJ\x02", 4) + Little(Plan.ControlSize, 4) + Little(Plan.TextSize, 4) +
      Little(Plan.Number, 2) + static_cast<char>(Plan.Existed) + std::string(2, '\0') +
      Little(Fnv(Plan.Area, true), 4) + Little(static_cast<uint32_t>(Plan.Text.size()), 2) +
      Little(Fnv(Plan.Text), 4) + Record + Plan.Text;
  return Bytes + Little(Fnv(Bytes), 4);
}

std::string FirstJournal(const PlannedJournal& Plan) {
  const std::string Bytes = Little(Plan.ControlSize, 4) + Little(Plan.TextSize, 4) +
                            Little(Plan.Number, 2) + static_cast<char>(Plan.Existed) +
                            std::string(2, '\0');
  return Bytes + Little(Fnv(Bytes), 4);
}

struct StaleCase {
  const char* Name;
  std::function<void(const test_support::TempDir&)> Make;
  const char* Reason;
  bool KeptAsFile = true;  // MESSAGE.JN~ then holds the journal's bytes
};

void WriteJournal(const test_support::TempDir& Folder, const std::string& Bytes) {
  Folder.WriteFile(JournalFile, Bytes);
}

std::function<void(const test_support::TempDir&)> Journal(const std::string& Bytes) {
  return [Bytes](const test_support::TempDir& Folder) { WriteJournal(Folder, Bytes); };
}

PlannedJournal With(const std::function<void(PlannedJournal&)>& Change) {
  PlannedJournal Plan;
  Change(Plan);
  return Plan;
}

const StaleCase StaleCases[] = {
    {"Fifo",
     [](const auto& Folder) { ASSERT_EQ(mkfifo(Folder.PathOf(JournalFile).c_str(), 0600), 0); },
     "not a file", false},
    {"Folder", [](const auto& Folder) { Folder.MakeFolder(JournalFile); }, "not a file", false},
    {"LinkToDevZero",
     [](const auto& Folder) { fs::create_symlink("/dev/zero", Folder.PathOf(JournalFile)); },
     "not a file", false},
    {"Garbage", Journal("not a journal at all"), "not whole"},
    {"CutShort", Journal(SecondJournal({}).substr(0, 170)), "not whole"},
    {"OneByteTooMany", Journal(SecondJournal({}) + "x"), "not whole"},
    {"NumberZero", Journal(SecondJournal(With([](auto& Plan) { Plan.Number = 0; }))), "not whole"},
    {"NumberMinusOne", Journal(SecondJournal(With([](auto& Plan) { Plan.Number = 0xFFFF; }))),
     "not whole"},
    {"OtherArea",
     Journal(SecondJournal(With([](auto& Plan) { Plan.Area = "C:\\OTHER\\MESSAGE.CTL"; }))),
     "of another area"},
    // Forged: each names a posting that the base does not hold.
    {"TextFileMadeNew", Journal(SecondJournal(With([](auto& Plan) {
       Plan.Existed = false;
       Plan.TextSize = 0;
     }))),
     "posting not in the base"},
    {"TextSizeTen", Journal(SecondJournal(With([](auto& Plan) { Plan.TextSize = 10; }))),
     "posting not in the base"},
    {"TextSizeOneMegabyte",
     Journal(SecondJournal(With([](auto& Plan) { Plan.TextSize = 1U << 20; }))),
     "posting not in the base"},
    {"ControlSize256", Journal(SecondJournal(With([](auto& Plan) { Plan.ControlSize = 256; }))),
     "posting not in the base"},
    {"FirstVersionBaseChanged",
     Journal(FirstJournal(With([](auto& Plan) { Plan.ControlSize = 256; }))),
     "of an older version"},
    {"FirstVersionBaseUntouched", Journal(FirstJournal({})), "of an older version"},
};

class StaleJournal : public PostingTest, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleJournal, IsSetAsideAndTheRunPostsWithTheOldBytesUntouched) {
  const StaleCase& Case = GetParam();
  Folder.WriteFile(ControlFile, OldControl);
  Folder.WriteFile(TextName, OldText);
  Case.Make(Folder);
  const std::string JournalBytes = Case.KeptAsFile ? Folder.ReadFile(JournalFile) : std::string();

  EXPECT_EQ(Post().Number, 121);
  EXPECT_THAT(host::TakeErrorLines(), ::testing::ElementsAre(::testing::Field(
                                          &host::ErrorLine::Report,
                                          "kalmex: Journal set aside (" + std::string(Case.Reason) +
                                              "): C:\\AREA\\MESSAGE.JNL")));
  EXPECT_EQ(Folder.ReadFile(ControlFile).substr(0, OldControl.size() + 3),
            OldControl + std::string("\0y\0", 3));
  EXPECT_EQ(Folder.ReadFile(ControlFile).size(), OldControl.size() + 128);
  EXPECT_EQ(Folder.ReadFile(TextName), OldText + MessageBytes('0', {"Drive C:"}, 1994));
  EXPECT_FALSE(Folder.Exists(JournalFile));
  ASSERT_TRUE(fs::symlink_status(Folder.PathOf(SetAsideFile)).type() != fs::file_type::not_found);
  if (Case.KeptAsFile) {
    EXPECT_EQ(Folder.ReadFile(SetAsideFile), JournalBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Journals, StaleJournal, ::testing::ValuesIn(StaleCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A whole journal of this area against what the base holds behind its old ends: the
// posting's record (Record) and text (Text) in part or whole, and the board's messages.
struct BaseCase {
  const char* Name;
  std::string Control;  // behind the old MESSAGE.CTL
  std::string Text;     // behind the old text
  enum { PutBack, SetAside, Stops } Outcome;
  const char* Line;  // the set-aside reason or the stop's text
};

const PlannedJournal Posted;
const std::string Record = ControlRecord(121, 'k');
const std::string BoardText = "\x18SOM1\r\nthe board's own\r\n";

const BaseCase BaseCases[] = {
    {"NothingWritten", "", "", BaseCase::PutBack, ""},
    {"RecordTorn", Record.substr(0, 64), "", BaseCase::PutBack, ""},
    {"TextTorn", Record, Posted.Text.substr(0, 10), BaseCase::PutBack, ""},
    {"WholeButTheJournalsRemoval", Record, Posted.Text, BaseCase::PutBack, ""},
    {"BoardRecordInsteadOfTheRecord", ControlRecord(121, 'b'), BoardText, BaseCase::SetAside,
     "posting not in the base"},
    {"WholeThenTheBoards", Record + ControlRecord(122, 'b'), Posted.Text + BoardText,
     BaseCase::SetAside, "posting whole, others behind it"},
    {"RecordThenTheBoardsWithoutText", Record + ControlRecord(122, 'b'), BoardText, BaseCase::Stops,
     "Unfinished posting mixed with other messages"},
    {"TornRecordThenTheBoards", Record.substr(0, 64) + ControlRecord(121, 'b'), BoardText,
     BaseCase::Stops, "Unfinished posting mixed with other messages"},
};

class JournalAgainstBase : public PostingTest, public ::testing::WithParamInterface<BaseCase> {};

TEST_P(JournalAgainstBase, PutsBackOnlyThePostingsOwnBytes) {
  const BaseCase& Case = GetParam();
  Folder.WriteFile(ControlFile, OldControl + Case.Control);
  Folder.WriteFile(TextName, OldText + Case.Text);
  WriteJournal(Folder, SecondJournal(Posted));
  const auto Before = AreaFiles(Folder);
  const std::string Message = MessageBytes('0', {"Drive C:"}, 1994);

  if (Case.Outcome == BaseCase::Stops) {
    EXPECT_THAT(PostAndStop(), ::testing::StartsWith("kalmex: " + std::string(Case.Line)));
    EXPECT_EQ(AreaFiles(Folder), Before);
    return;
  }
  const MessagePosting Posting = Post();
  const auto Lines = host::TakeErrorLines();
  ASSERT_EQ(Lines.size(), 1U);
  const std::string Control = Folder.ReadFile(ControlFile);
  const std::string Text = Folder.ReadFile(TextName);
  if (Case.Outcome == BaseCase::PutBack) {
    EXPECT_EQ(Lines[0].Report, "kalmex: Unfinished posting undone: C:\\AREA\\MESSAGE.JNL");
    EXPECT_EQ(Posting.Number, 121);
    EXPECT_EQ(Control.substr(0, OldControl.size()), OldControl);
    EXPECT_EQ(Control.size(), OldControl.size() + 128);
    EXPECT_EQ(Text, OldText + Message);
    EXPECT_FALSE(Folder.Exists(SetAsideFile));
  } else {
    EXPECT_EQ(Lines[0].Report,
              "kalmex: Journal set aside (" + std::string(Case.Line) + "): C:\\AREA\\MESSAGE.JNL");
    EXPECT_EQ(Control.substr(0, OldControl.size() + Case.Control.size()),
              OldControl + Case.Control);
    EXPECT_EQ(Control.size(), OldControl.size() + Case.Control.size() + 128);
    EXPECT_EQ(Text.substr(0, OldText.size() + Case.Text.size()), OldText + Case.Text);
    EXPECT_TRUE(Folder.Exists(SetAsideFile));
  }
  EXPECT_FALSE(Folder.Exists(JournalFile));
}

INSTANTIATE_TEST_SUITE_P(Bases, JournalAgainstBase, ::testing::ValuesIn(BaseCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A journal that says the posting made the text file: the file goes only when it holds
// exactly the posting's text, and is cut to nothing when it holds part of it.
TEST_F(PostingTest, AMadeTextFileIsDeletedOnlyWhenItHoldsExactlyThePostingsText) {
  const PlannedJournal Made = With([](auto& Plan) {
    Plan.Existed = false;
    Plan.TextSize = 0;
  });
  for (const std::string& Held : {Made.Text, Made.Text.substr(0, 9)}) {
    SCOPED_TRACE(Held.size());
    Folder.WriteFile(ControlFile, OldControl + Record);
    Folder.WriteFile(TextName, Held);
    WriteJournal(Folder, SecondJournal(Made));
    StartPc();
    MessagePosting Posting;
    // The posting after the put-back shows which: it made the file anew, or found it.
    PostAsTheRunDoes(ReportHeader(), Posting);
    host::TakeErrorLines();
    EXPECT_EQ(Posting.MessageText.Existed, Held != Made.Text);
    EXPECT_EQ(Folder.ReadFile(TextName), MessageBytes('0', {"Drive C:"}, 1994));
    fs::remove(Folder.PathOf(TextName));
  }
}

// DOS paths match without regard to case: so does the journal's area.
TEST_F(PostingTest, AJournalOfThisAreaSpelledInOtherCaseIsTaken) {
  Folder.WriteFile(ControlFile, OldControl);
  Folder.WriteFile(TextName, OldText);
  WriteJournal(Folder,
               SecondJournal(With([](auto& Plan) { Plan.Area = "c:\\Area\\message.ctl"; })));
  Post();
  EXPECT_THAT(
      host::TakeErrorLines(),
      ::testing::ElementsAre(::testing::Field(
          &host::ErrorLine::Report, "kalmex: Unfinished posting undone: C:\\AREA\\MESSAGE.JNL")));
}

TEST_F(PostingTest, AJournalSetAsideReplacesAnOlderOne) {
  Folder.WriteFile(ControlFile, OldControl);
  Folder.WriteFile(SetAsideFile, "an older journal");
  WriteJournal(Folder, "a newer one");
  Post();
  host::TakeErrorLines();
  EXPECT_EQ(Folder.ReadFile(SetAsideFile), "a newer one");
}

// Every folder sync fails from the n-th on, for each n until a posting gets through: a
// failure after the journal's removal is told as a posted message that may not be durable,
// with the whole message in the base; any earlier one leaves the base as before or the
// journal to put it back; and the next run always ends with one whole message.
TEST_F(PostingTest, AFolderSyncFailingForGoodAfterTheJournalIsGoneUndoesNothing) {
  Folder.WriteFile(ControlFile, OldControl);
  Folder.WriteFile(TextName, OldText);
  StartPc();
  const auto Before = AreaFiles(Folder);
  Post();
  const auto OnePosted = AreaFiles(Folder);
  int Told = 0;
  for (int Passing = 0;; ++Passing) {
    SCOPED_TRACE("folder syncs fail after " + std::to_string(Passing));
    RestoreArea(Folder, Before);
    FolderSyncsLeft = Passing;
    MessagePosting Posting;
    std::string Report;
    try {
      PostAsTheRunDoes(ReportHeader(), Posting);
    } catch (const host::Stopped& Stop) {
      Report = Stop.Report;
    }
    FolderSyncsLeft = -1;
    host::TakeErrorLines();
    if (Report.empty()) {
      EXPECT_EQ(AreaFiles(Folder), OnePosted);
      break;
    }
    if (Report.find("Message posted, but the message base may not be on disk") !=
        std::string::npos) {
      ++Told;
      EXPECT_EQ(AreaFiles(Folder), OnePosted);
      continue;
    }
    EXPECT_TRUE(AreaFiles(Folder) == Before || Folder.Exists(JournalFile)) << Report;
    Post();
    host::TakeErrorLines();
    EXPECT_EQ(AreaFiles(Folder), OnePosted);
  }
  EXPECT_EQ(Told, 1);
}

}  // namespace
}  // namespace msgbase_test
