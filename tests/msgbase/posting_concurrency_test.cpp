// Two runs posting into one area at the same time, each a process with its own simulated
// PC: the lock on MESSAGE.CTL makes them queue, so every message has its own number.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/pc/machine.h"
#include "posting_fixture.h"

namespace msgbase_test {
namespace {

constexpr int Runs = 2;
constexpr int PostingsEach = 40;
constexpr int FirstNumber = 6;  // the area already holds the records of messages 1 to 5

// One run: waits until the gate opens, then posts; the exit status tells how it went.
[[noreturn]] void RunPostings(const test_support::TempDir& Folder, int Gate) {
  char Byte = 0;
  if (read(Gate, &Byte, 1) != 0) {
    _exit(4);
  }
  int Status = 0;
  try {
    host::SimulatedPc Pc(PostingPc(Folder));
    for (int Count = 0; Count < PostingsEach; ++Count) {
      MessagePosting Posting;
      PostAsTheRunDoes(ReportHeader(), Posting);
    }
  } catch (const host::Stopped&) {
    Status = 2;
  } catch (...) {
    Status = 3;
  }
  _exit(Status);
}

TEST(ConcurrentPostings, TakeDistinctConsecutiveNumbersAndWholeMessages) {
  test_support::TempDir Folder;
  Folder.MakeFolder("AREA/GTMSGS");
  Folder.WriteFile(ReportFile, "line one\r\nline two\r\n");
  Folder.WriteFile(ControlFile, ControlRecords(1, FirstNumber - 1));

  int Gate[2];
  ASSERT_EQ(pipe(Gate), 0);
  std::vector<pid_t> Children;
  for (int Run = 0; Run < Runs; ++Run) {
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      close(Gate[1]);
      RunPostings(Folder, Gate[0]);
    }
    Children.push_back(Child);
  }
  // Closing the gate's writing end lets every run go at once.
  close(Gate[0]);
  close(Gate[1]);
  for (const pid_t Child : Children) {
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "run status " << Status;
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
