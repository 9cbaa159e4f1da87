// A posting that a crash, a signal or a failing file change meets at any of its steps, and a
// base being put back that a crash meets at any step: afterwards the base holds either no
// trace of the posting or the whole message, and a normal posting then posts a whole one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/dosapi/services.h"
#include "platform/host/pc/machine.h"
#include "platform/host/terminal/display.h"
#include "posting_fixture.h"
#include "support/child_process.h"

namespace msgbase_test {
namespace {

using msgbase_test::PrintTo;
using test_support::ChildEnd;
using test_support::RunInChild;
using Effect = host::FileStepFault::Effect;
using Files = std::map<std::string, std::string>;

constexpr const char* SetAsideFile = "AREA/MESSAGE.JN~";

// The area but for a journal set aside, which a journal cut short by a crash leaves.
Files BaseFiles(const test_support::TempDir& Folder) {
  Files Area = AreaFiles(Folder);
  Area.erase(SetAsideFile);
  return Area;
}

struct CrashBase {
  const char* Name;
  std::optional<std::string> Control;
  const char* TextName;
  std::optional<std::string> Text;
};

// The 1Ah is followed by more stale bytes than the new message is long, so that the posting
// also cuts the file, and MESSAGE.CTL ends in part of a record.
const CrashBase CrashBases[] = {
    {"PartialRecordAndLongTail", ControlRecords(118, 120) + std::string(50, 'p'), "00013.MES",
     "\x18SOM0\r\nmessage 121\r\n \r\nfooter\r\n\x1A" + std::string(126, 's')},
    {"NewTextFile", ControlRecords(121, 130), "00014.MES", std::nullopt},
    {"NewArea", std::nullopt, "00001.MES", std::nullopt},
};

// How one posting on a simulated PC of this process went.
struct Outcome {
  int Status = 0;                  // 0 posted, 2 stopped on a file error, 128 + N ended by signal N
  std::string Report;              // the stop's error report
  std::vector<std::string> Lines;  // the error lines kept for standard error
  std::uint32_t Steps = 0;         // file changes it made
};

Outcome PostOnce(const test_support::TempDir& Folder,
                 const std::optional<host::FileStepFault>& Fault = std::nullopt) {
  host::SimulatedPc Pc(PostingPc(Folder));
  if (Fault) {
    host::InjectFileStepFault(*Fault);
  }
  Outcome Result;
  MessagePosting Posting;
  try {
    PostAsTheRunDoes(ReportHeader(), Posting);
  } catch (const host::Stopped& Stop) {
    Result.Status = 2;
    Result.Report = Stop.Whole();
  } catch (const host::Interrupted& Stop) {
    Result.Status = 128 + Stop.Signal;
  }
  for (const host::ErrorLine& Line : host::TakeErrorLines()) {
    Result.Lines.push_back(Line.Report);  // as the program formed it
  }
  Result.Steps = host::FileStepsTaken();
  return Result;
}

class CrashedPosting : public ::testing::TestWithParam<CrashBase> {
 protected:
  void SetUp() override {
    const CrashBase& Base = GetParam();
    Folder.MakeFolder("AREA/GTMSGS");
    Folder.WriteFile(ReportFile, DefaultReport);
    if (Base.Control) {
      Folder.WriteFile(ControlFile, *Base.Control);
    }
    if (Base.Text) {
      Folder.WriteFile(MessageFile(Base.TextName), *Base.Text);
    }
    Before = AreaFiles(Folder);
    // Whole postings from the base as it was: one, and a second one behind it.
    const Outcome First = PostOnce(Folder);
    ASSERT_EQ(First.Status, 0) << First.Report;
    Steps = First.Steps;
    OnePosted = AreaFiles(Folder);
    ASSERT_EQ(PostOnce(Folder).Status, 0);
    TwoPosted = AreaFiles(Folder);
    RestoreArea(Folder, Before);
  }

  ChildEnd PostInChild(const host::FileStepFault& Fault, bool TakeSignals = false) const {
    return RunInChild([&] {
      if (TakeSignals) {
        host::InstallSignalHandling();
      }
      return PostOnce(Folder, Fault).Status;
    });
  }

  // The area as a posting that never began leaves it: as before, but for a MESSAGE.CTL it
  // made empty (another run may already have it open, so it stays).
  bool Untouched(Files Area) const {
    if (Before.count(ControlFile) == 0 && Area.count(ControlFile) == 1 &&
        Area[ControlFile].empty()) {
      Area.erase(ControlFile);
    }
    return Area == Before;
  }

  test_support::TempDir Folder;
  Files Before;
  Files OnePosted;
  Files TwoPosted;
  std::uint32_t Steps = 0;
};

TEST_P(CrashedPosting, KilledAtAnyStepIsPutBackByTheNextRun) {
  int PutBack = 0;
  for (const Effect What : {Effect::Kill, Effect::TornKill}) {
    for (std::uint32_t Step = 1; Step <= Steps; ++Step) {
      SCOPED_TRACE((What == Effect::Kill ? "killed at step " : "torn at step ") +
                   std::to_string(Step));
      RestoreArea(Folder, Before);
      ASSERT_EQ(PostInChild({.What = What, .Step = Step}).Signal, SIGKILL);
      Files Crashed = AreaFiles(Folder);
      Crashed.erase(JournalFile);
      const bool Changed = !Untouched(Crashed);

      const Outcome Next = PostOnce(Folder);
      ASSERT_EQ(Next.Status, 0) << Next.Report;
      // A journal cut short by the crash is set aside, the base untouched.
      Files After = AreaFiles(Folder);
      if (After.erase(SetAsideFile) == 1) {
        EXPECT_FALSE(Changed);
        EXPECT_THAT(
            Next.Lines,
            ::testing::ElementsAre("kalmex: Journal set aside (not whole): C:\\AREA\\MESSAGE.JNL"));
      }
      EXPECT_EQ(After, OnePosted);
      // Whatever the crash left changed in the base was put back from the journal.
      if (Changed) {
        ++PutBack;
        EXPECT_THAT(Next.Lines, ::testing::ElementsAre(
                                    "kalmex: Unfinished posting undone: C:\\AREA\\MESSAGE.JNL"));
      }
    }
  }
  EXPECT_GT(PutBack, 0);
}

// The board posting a message of its own, with no lock and no journal: its record at the
// end of MESSAGE.CTL (behind the last whole record where the base had a partial one, as this
// program does), numbered after the last whole record, and its text behind whatever that
// text file holds.
void BoardPosts(const test_support::TempDir& Folder, int Message, bool AtTheEnd) {
  std::string Control = Folder.Exists(ControlFile) ? Folder.ReadFile(ControlFile) : "";
  const std::size_t Records = Control.size() / 128;
  if (!AtTheEnd) {
    Control.resize(Records * 128);
    Folder.WriteFile(ControlFile, Control);
  }
  const int Number = Records == 0
                         ? 1
                         : static_cast<uint8_t>(Control[(Records - 1) * 128 + 1]) +
                               static_cast<uint8_t>(Control[(Records - 1) * 128 + 2]) * 256 + 1;
  char Name[16];
  std::snprintf(Name, sizeof Name, "%05d.MES", (Number + 9) / 10);
  const std::string Text = MessageFile(Name);
  Files Added;
  Added[ControlFile] = ControlRecord(Number, static_cast<char>('a' + Message));
  Added[Text] = std::string("\x18SOM") + static_cast<char>('0' + (Number - 1) % 10) +
                "\r\nthe board's own message " + std::to_string(Message) + "\r\n";
  for (const auto& [File, Bytes] : Added) {
    Folder.WriteFile(File, (Folder.Exists(File) ? Folder.ReadFile(File) : "") + Bytes);
  }
}

TEST_P(CrashedPosting, TheBoardPostingAfterACrashKeepsEveryByteOfItsMessages) {
  int Stopped = 0;
  int SetAside = 0;
  for (const Effect What : {Effect::Kill, Effect::TornKill}) {
    for (int Messages = 1; Messages <= 2; ++Messages) {
      for (std::uint32_t Step = 1; Step <= Steps; ++Step) {
        SCOPED_TRACE((What == Effect::Kill ? "killed at step " : "torn at step ") +
                     std::to_string(Step) + ", then " + std::to_string(Messages) +
                     " of the board's");
        RestoreArea(Folder, Before);
        ASSERT_EQ(PostInChild({.What = What, .Step = Step}).Signal, SIGKILL);
        if (!Folder.Exists(JournalFile)) {
          continue;  // before the journal, or after the posting was whole
        }
        for (int Message = 0; Message < Messages; ++Message) {
          BoardPosts(Folder, Message,
                     Before.count(ControlFile) == 0 || Before.at(ControlFile).size() % 128 == 0);
        }
        const Files Crashed = AreaFiles(Folder);

        const Outcome Next = PostOnce(Folder);
        ASSERT_EQ(Next.Lines.size() + (Next.Status == 2 ? 1 : 0), 1U) << Next.Report;
        const std::string Line = Next.Status == 2 ? Next.Report : Next.Lines.front();
        if (Next.Status == 2) {
          // Its posting mixed with the board's: every file as it was.
          ++Stopped;
          EXPECT_THAT(
              Line, ::testing::StartsWith("kalmex: Unfinished posting mixed with other messages"));
          EXPECT_EQ(AreaFiles(Folder), Crashed);
          continue;
        }
        EXPECT_EQ(Next.Status, 0);
        ++SetAside;
        EXPECT_THAT(Line, ::testing::StartsWith("kalmex: Journal set aside ("));
        // Every byte of the board's messages is where the board put it.
        const Files After = AreaFiles(Folder);
        for (const auto& [File, Bytes] : Crashed) {
          if (File != JournalFile && Bytes != "<folder>") {
            ASSERT_EQ(After.count(File), 1U) << File;
            EXPECT_EQ(After.at(File).substr(0, Bytes.size()), Bytes) << File;
          }
        }
        EXPECT_EQ(After.at(SetAsideFile), Crashed.at(JournalFile));
      }
    }
  }
  EXPECT_GT(Stopped, 0);
  EXPECT_GT(SetAside, 0);
}

TEST_P(CrashedPosting, SignalsAtAnyStepTakeEffectOnceTheMessageIsWhole) {
  for (const int Signal : {SIGTERM, SIGINT, SIGHUP}) {
    int BeforeItBegan = 0;
    for (std::uint32_t Step = 1; Step <= Steps; ++Step) {
      SCOPED_TRACE("signal " + std::to_string(Signal) + " from step " + std::to_string(Step));
      RestoreArea(Folder, Before);
      // The signal comes again at every later step: any number of them wait.
      const ChildEnd End = PostInChild(
          {.What = Effect::Signal, .Step = Step, .Count = Steps, .Signal = Signal}, true);
      EXPECT_EQ(End.ExitStatus, 128 + Signal);
      const Files After = AreaFiles(Folder);
      // Only a signal before the posting held them (while MESSAGE.CTL was made) stops it
      // before it began.
      if (After != OnePosted) {
        ++BeforeItBegan;
        EXPECT_TRUE(Untouched(After));
      }
    }
    EXPECT_LE(BeforeItBegan, 1);
  }
  ASSERT_EQ(PostOnce(Folder).Status, 0);
  EXPECT_EQ(AreaFiles(Folder), TwoPosted);
}

TEST_P(CrashedPosting, KilledWhilePuttingTheBaseBackIsPutBackByTheRunAfter) {
  int Cases = 0;
  for (std::uint32_t Crash = 1; Crash <= Steps; ++Crash) {
    RestoreArea(Folder, Before);
    ASSERT_EQ(PostInChild({.What = Effect::Kill, .Step = Crash}).Signal, SIGKILL);
    const Files Crashed = AreaFiles(Folder);
    if (Crashed.count(JournalFile) == 0) {
      continue;
    }
    // The next run puts the base back first: it is killed at each of its steps in turn,
    // until it gets through.
    for (std::uint32_t Step = 1; Step <= 3 * Steps; ++Step) {
      SCOPED_TRACE("crashed at step " + std::to_string(Crash) + ", then at step " +
                   std::to_string(Step));
      RestoreArea(Folder, Crashed);
      const ChildEnd Second = PostInChild({.What = Effect::Kill, .Step = Step});
      if (Second.Signal != SIGKILL) {
        EXPECT_EQ(Second.ExitStatus, 0);
        EXPECT_EQ(BaseFiles(Folder), OnePosted);
        break;
      }
      ++Cases;
      ASSERT_EQ(PostOnce(Folder).Status, 0);
      EXPECT_EQ(BaseFiles(Folder), OnePosted);
    }
  }
  EXPECT_GT(Cases, 0);
}

TEST_P(CrashedPosting, AFailedStepIsUndoneAtOnce) {
  for (std::uint32_t Step = 1; Step <= Steps; ++Step) {
    SCOPED_TRACE("failed at step " + std::to_string(Step));
    RestoreArea(Folder, Before);
    const Outcome Failed =
        PostOnce(Folder, host::FileStepFault{.What = Effect::Fail, .Step = Step});
    EXPECT_EQ(Failed.Status, 2);
    EXPECT_THAT(Failed.Report, ::testing::HasSubstr("General failure"));
    EXPECT_THAT(Failed.Lines, ::testing::IsEmpty());
    EXPECT_TRUE(Untouched(AreaFiles(Folder)));
    ASSERT_EQ(PostOnce(Folder).Status, 0);
    EXPECT_EQ(BaseFiles(Folder), OnePosted);
  }
}

TEST_P(CrashedPosting, AnUndoThatFailsReportsBothErrorsAndLeavesTheJournal) {
  int BothReported = 0;
  for (std::uint32_t Step = 1; Step <= Steps; ++Step) {
    SCOPED_TRACE("every step failed from step " + std::to_string(Step));
    RestoreArea(Folder, Before);
    const Outcome Failed = PostOnce(
        Folder, host::FileStepFault{.What = Effect::Fail, .Step = Step, .Count = 10 * Steps});
    EXPECT_EQ(Failed.Status, 2);
    // The second error is the undo's, or that of removing a journal that was not made
    // whole; the journal stays when it could not be removed.
    if (!Failed.Lines.empty()) {
      ++BothReported;
      EXPECT_EQ(Failed.Lines.size(), 1U);
      EXPECT_THAT(Failed.Lines.front(),
                  ::testing::StartsWith("kalmex: General failure: C:\\AREA\\"));
    }
    const bool JournalLeft = Folder.Exists(JournalFile);
    EXPECT_TRUE(!JournalLeft || !Failed.Lines.empty());
    const Outcome Next = PostOnce(Folder);
    ASSERT_EQ(Next.Status, 0) << Next.Report;
    EXPECT_EQ(BaseFiles(Folder), OnePosted);
    if (JournalLeft) {
      EXPECT_THAT(Next.Lines, ::testing::ElementsAre(::testing::AnyOf(
                                  "kalmex: Unfinished posting undone: C:\\AREA\\MESSAGE.JNL",
                                  "kalmex: Journal set aside (not whole): C:\\AREA\\MESSAGE.JNL")));
    } else {
      EXPECT_THAT(Next.Lines, ::testing::IsEmpty());
    }
  }
  EXPECT_GT(BothReported, 0);
}

INSTANTIATE_TEST_SUITE_P(Bases, CrashedPosting, ::testing::ValuesIn(CrashBases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace msgbase_test
