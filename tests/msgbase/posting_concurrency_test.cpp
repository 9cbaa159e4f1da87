// Two runs posting into one area at the same time, each a process with its own simulated
// PC: the lock on MESSAGE.CTL makes them queue, so every message has its own number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/pc/machine.h"
#include "posting_fixture.h"
#include "support/child_process.h"

namespace msgbase_test {
namespace {

constexpr int Runs = 2;
constexpr int PostingsEach = 40;
constexpr int FirstNumber = 6;  // the area already holds the records of messages 1 to 5

// One run: posts again and again; the exit status tells how it went.
int RunPostings(const test_support::TempDir& Folder) {
  try {
    host::SimulatedPc Pc(PostingPc(Folder));
    for (int Count = 0; Count < PostingsEach; ++Count) {
      MessagePosting Posting;
      PostAsTheRunDoes(ReportHeader(), Posting);
    }
  } catch (const host::Stopped&) {
    return 2;
  }
  return 0;
}

TEST(ConcurrentPostings, TakeDistinctConsecutiveNumbersAndWholeMessages) {
  test_support::TempDir Folder;
  Folder.MakeFolder("AREA/GTMSGS");
  Folder.WriteFile(ReportFile, "line one\r\nline two\r\n");
  Folder.WriteFile(ControlFile, ControlRecords(1, FirstNumber - 1));

  for (const test_support::ChildEnd& End :
       test_support::RunTogether(Runs, [&](int) { return RunPostings(Folder); })) {
    EXPECT_EQ(End.ExitStatus, 0) << "signal " << End.Signal;
  }

  // Record k holds number k: no number was taken twice and none was skipped.
  const int Last = FirstNumber - 1 + Runs * PostingsEach;
  const std::string Control = Folder.ReadFile(ControlFile);
  ASSERT_EQ(Control.size(), static_cast<std::size_t>(Last) * 128);
  for (int Number = 1; Number <= Last; ++Number) {
    EXPECT_EQ(Control.substr((Number - 1) * 128 + 1, 2), Word(Number)) << "record " << Number;
  }
  // Each text file holds its messages whole and in the order of their numbers.
  std::map<std::string, std::string> Expected;
  for (int Number = FirstNumber; Number <= Last; ++Number) {
    char Name[10];
    std::snprintf(Name, sizeof Name, "%05d.MES", (Number + 9) / 10);
    Expected[Name] +=
        MessageBytes(static_cast<char>('0' + (Number - 1) % 10), {"line one", "line two"}, 1994);
  }
  for (const auto& [Name, Bytes] : Expected) {
    EXPECT_EQ(Folder.ReadFile(MessageFile(Name)), Bytes) << Name;
  }
  EXPECT_EQ(Folder.List("AREA/GTMSGS").size(), Expected.size());
}

}  // namespace
}  // namespace msgbase_test
