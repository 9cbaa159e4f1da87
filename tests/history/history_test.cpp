// The history file: its records, the series it gives for tonight's drives, and where each
// night's batch goes in the ring, through torn and damaged records and a full file.
#include "history/history.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/host/testing/simulated_pc.h"
#include "support/dos_session.h"
#include "support/drive_table.h"
#include "support/temp_dir.h"

namespace {

constexpr uint32_t Day = MinutesPerDay;
/// Midnight of 1 January 2027 in minutes since 1980.
const uint32_t NewYear = MinuteStamp(1, 1, 2027, 0, 0);

SurveyedDrive Drive(char Letter, uint64_t Total, uint64_t Free, uint32_t Serial = 7) {
  SurveyedDrive Result;
  Result.Letter = Letter;
  Result.Serial = Serial;
  Result.TotalBytes = Total;
  Result.FreeBytes = Free;
  Result.UsedBytes = Total - Free;
  return Result;
}

using test_support::TableOf;

std::string Record(const HistorySample& Sample) {
  uint8_t Bytes[HistoryRecordBytes];
  EncodeSample(Sample, Bytes);
  return std::string(reinterpret_cast<const char*>(Bytes), HistoryRecordBytes);
}

std::vector<uint32_t> MinutesOf(const DriveSeries& Series) {
  return std::vector<uint32_t>(Series.Minutes, Series.Minutes + Series.Count);
}

TEST(HistoryRecord, RoundTripsAndRefusesAnyChangedByte) {
  const HistorySample Sample{'D', 0xCAFEF00D, 0x123456789ABCDEF0, 0x0FEDCBA987654321, 0xA1B2C3D4};
  const std::string Bytes = Record(Sample);
  ASSERT_EQ(Bytes.substr(0, 4), std::string("KD\0\0", 4));
  HistorySample Back;
  ASSERT_TRUE(DecodeSample(reinterpret_cast<const uint8_t*>(Bytes.data()), Back));
  EXPECT_EQ(Back.Letter, 'D');
  EXPECT_EQ(Back.Serial, Sample.Serial);
  EXPECT_EQ(Back.TotalBytes, Sample.TotalBytes);
  EXPECT_EQ(Back.FreeBytes, Sample.FreeBytes);
  EXPECT_EQ(Back.Minute, Sample.Minute);
  for (size_t At = 0; At < Bytes.size(); ++At) {
    std::string Changed = Bytes;
    Changed[At] = static_cast<char>(Changed[At] ^ 0x10);
    EXPECT_FALSE(DecodeSample(reinterpret_cast<const uint8_t*>(Changed.data()), Back)) << At;
  }
}

TEST(HistorySeries, KeepsTimeOrderAndTheNewestSamples) {
  DriveSeries Series;
  for (const uint32_t Minute : {50U, 10U, 30U}) {
    AddToSeries(Series, Minute, Minute);
  }
  EXPECT_EQ(MinutesOf(Series), (std::vector<uint32_t>{10, 30, 50}));
  for (uint32_t Minute = 100; Minute < 100 + MaxSeriesSamples; ++Minute) {
    AddToSeries(Series, Minute, Minute);
  }
  ASSERT_EQ(Series.Count, MaxSeriesSamples);
  EXPECT_EQ(Series.Minutes[0], 100U);
  AddToSeries(Series, 5, 5);  // older than all of a full series: not taken
  EXPECT_EQ(Series.Minutes[0], 100U);
  AddToSeries(Series, 105, 1);  // in the middle: the oldest goes
  EXPECT_EQ(Series.Minutes[0], 101U);
  EXPECT_EQ(Series.Free[5], 1U);
}

class HistoryFile : public ::testing::Test {
 protected:
  HistoryFile() {
    Options.CurrentDir = Folder.Path();
    Pc.emplace(Options);
  }

  std::string Bytes() const { return Folder.ReadFile(HistoryFileName); }
  void Write(const std::string& Bytes) const { Folder.WriteFile(HistoryFileName, Bytes); }

  /// Reads the history for Drives at Now, then writes tonight's samples; gives the series
  /// read (tonight's not in them) and the pass.
  DriveHistory Night(const DriveTable& Drives, uint32_t Now, HistoryPass& Pass) {
    DriveHistory History;
    ReadHistory(Home(), Drives, Now, History, Pass);
    EXPECT_EQ(Pass.Error.Code, 0);
    const FileError Written = WriteHistory(Home(), Drives, Now, Pass.NextSlot);
    EXPECT_EQ(Written.Code, 0);
    return History;
  }

  ByteView Home() const { return test_support::BytesOf(Folder.Path()); }

  test_support::TempDir Folder;
  host::SimulatedPcOptions Options;
  std::optional<host::SimulatedPc> Pc;
};

TEST_F(HistoryFile, EachNightAppendsOneRecordPerDriveAndReadsTheSeriesOfItsVolume) {
  const DriveTable Drives =
      TableOf({Drive('C', 1000, 500), Drive('D', 2000, 100), Drive('E', 3000, 0)});
  HistoryPass Pass;
  for (uint32_t Night = 0; Night < 3; ++Night) {
    const DriveHistory Read = this->Night(Drives, NewYear + Night * Day, Pass);
    EXPECT_EQ(Read.Series[1].Count, Night);
  }
  EXPECT_EQ(Bytes().size(), 9 * HistoryRecordBytes);

  // Another serial, another Total or another letter is another volume; D: as it was is not.
  SurveyedDrive Moved = Drive('D', 2000, 100, 8);
  const DriveTable Tonight = TableOf({Drive('C', 1001, 500), Drive('D', 2000, 90), Moved,
                                      Drive('F', 2000, 100), Drive('E', 3000, 0)});
  DriveHistory History;
  ReadHistory(Home(), Tonight, NewYear + 3 * Day, History, Pass);
  ASSERT_EQ(Pass.Error.Code, 0);
  EXPECT_EQ(Pass.SkippedRecords, 0U);
  EXPECT_EQ(Pass.NextSlot, 9U);
  const uint32_t Counts[] = {0, 3, 0, 0, 3};
  for (uint32_t Index = 0; Index < 5; ++Index) {
    EXPECT_EQ(History.Series[Index].Count, Counts[Index]) << Index;
  }
  EXPECT_EQ(MinutesOf(History.Series[1]),
            (std::vector<uint32_t>{NewYear, NewYear + Day, NewYear + 2 * Day}));
  EXPECT_EQ(History.Series[1].Free[0], 100U);
}

TEST_F(HistoryFile, ReadsOnlyTheWindowAndSkipsTornAndDamagedRecords) {
  std::string File;
  const uint32_t Now = NewYear + 100 * Day;
  for (const uint32_t Age : {40U, 31U, 29U, 3U}) {
    File += Record({'C', 7, 1000, Age, Now - Age * Day});
  }
  std::string Damaged = Record({'C', 7, 1000, 2, Now - 2 * Day});
  Damaged[20] = 'x';
  File += Damaged + Record({'C', 7, 1000, 1, Now - Day});
  // A sample later than now (the clock was set back since): not read, and the ring goes on
  // behind the newest sample before now, in its place.
  File += Record({'C', 7, 1000, 0, Now + 10});
  File += Record({'C', 7, 1000, 4, Now - 4 * Day}).substr(0, 20);  // torn at the end
  Write(File);

  const DriveTable Drives = TableOf({Drive('C', 1000, 0)});
  HistoryPass Pass;
  const DriveHistory Read = Night(Drives, Now, Pass);
  EXPECT_EQ(Pass.SkippedRecords, 2U);
  EXPECT_EQ(MinutesOf(Read.Series[0]),
            (std::vector<uint32_t>{Now - 29 * Day, Now - 3 * Day, Now - Day}));
  EXPECT_EQ(Pass.NextSlot, 6U);
  std::string Expected = File;
  Expected.replace(6 * HistoryRecordBytes, HistoryRecordBytes, Record({'C', 7, 1000, 0, Now}));
  EXPECT_EQ(Bytes(), Expected);

  // A ring that holds nothing whole goes on behind what it holds, which stays.
  Write(std::string(50, 'x'));
  DriveHistory Nothing;
  ReadHistory(Home(), Drives, Now, Nothing, Pass);
  EXPECT_EQ(Pass.SkippedRecords, 2U);
  EXPECT_EQ(Pass.NextSlot, 1U);
}

TEST_F(HistoryFile, AFullRingReusesTheOldestSlotsAndNeverGrows) {
  // The ring as after years of two drives a night: the newest batch ended at slot 100.
  std::string File;
  for (uint32_t Slot = 0; Slot < HistorySlots; ++Slot) {
    const uint32_t Batch = Slot <= 100 ? HistorySlots + Slot / 2 : Slot / 2;
    File += Record({Slot % 2 == 0 ? 'C' : 'D', 7, 1000, Slot, NewYear + Batch * 10});
  }
  Write(File);
  const DriveTable Drives = TableOf({Drive('C', 1000, 1), Drive('D', 1000, 2), Drive('E', 5, 3)});
  HistoryPass Pass;
  const uint32_t Now = NewYear + (HistorySlots + 60) * 10;
  Night(Drives, Now, Pass);
  EXPECT_EQ(Pass.NextSlot, 101U);
  std::string After = Bytes();
  ASSERT_EQ(After.size(), File.size());
  EXPECT_EQ(After.substr(101 * HistoryRecordBytes, HistoryRecordBytes),
            Record({'C', 7, 1000, 1, Now}));
  EXPECT_EQ(After.substr(103 * HistoryRecordBytes, HistoryRecordBytes),
            Record({'E', 7, 5, 3, Now}));
  After.replace(101 * HistoryRecordBytes, 3 * HistoryRecordBytes,
                File.substr(101 * HistoryRecordBytes, 3 * HistoryRecordBytes));
  EXPECT_EQ(After, File) << "only the three oldest slots changed";
}

TEST_F(HistoryFile, ABatchThatWrapsGoesOnAtTheRingsStartAndIsFoundThere) {
  std::string File;
  for (uint32_t Slot = 0; Slot < HistorySlots; ++Slot) {
    File += Record({'C', 7, 1000, Slot, NewYear + Slot});
  }
  Write(File);
  const DriveTable Drives =
      TableOf({Drive('C', 1000, 1), Drive('D', 1000, 2), Drive('E', 1000, 3)});
  HistoryPass Pass;
  Night(Drives, NewYear + HistorySlots + 5, Pass);
  EXPECT_EQ(Pass.NextSlot, 0U);
  // The next night finds the batch that now runs from slot 0 and goes on behind it.
  HistoryPass Next;
  Night(Drives, NewYear + HistorySlots + 6, Next);
  EXPECT_EQ(Next.NextSlot, 3U);

  // A batch that runs over the end of the ring and on at its start.
  std::string Wrapped = File;
  const uint32_t Late = NewYear + 2 * HistorySlots;
  for (const uint32_t Slot : {HistorySlots - 2, HistorySlots - 1, 0U, 1U}) {
    Wrapped.replace(Slot * HistoryRecordBytes, HistoryRecordBytes, Record({'C', 7, 1000, 1, Late}));
  }
  Write(Wrapped);
  DriveHistory History;
  ReadHistory(Home(), Drives, Late + 1, History, Pass);
  EXPECT_EQ(Pass.NextSlot, 2U);
}

TEST_F(HistoryFile, AWriteCutShortAnywhereCostsOnlyTheSlotsItReplaces) {
  // A full ring whose oldest samples are in slots 0 to 2 and whose newest batch ends at its
  // last slot: tonight's batch goes to slots 0 to 2. Whatever part of that write a crash
  // leaves, every newer sample still reads.
  std::string File;
  for (uint32_t Slot = 0; Slot < HistorySlots; ++Slot) {
    File += Record({'C', 7, 1000, Slot, NewYear + (Slot < 3 ? Slot : Slot + 10)});
  }
  const uint32_t Now = NewYear + HistorySlots + 20;
  std::string Batch;
  for (const char Letter : {'C', 'D', 'E'}) {
    Batch += Record({Letter, 7, 1000, 9, Now});
  }
  const DriveTable Drives = TableOf({Drive('C', 1000, 0)});
  for (size_t Cut = 0; Cut <= Batch.size(); Cut += 7) {
    SCOPED_TRACE(Cut);
    std::string Crashed = File;
    Crashed.replace(0, Cut, Batch.substr(0, Cut));
    Write(Crashed);
    DriveHistory History;
    HistoryPass Pass;
    ReadHistory(Home(), Drives, Now, History, Pass);
    ASSERT_EQ(Pass.Error.Code, 0);
    EXPECT_LE(Pass.SkippedRecords, 1U);
    const DriveSeries& Series = History.Series[0];
    ASSERT_EQ(Series.Count, MaxSeriesSamples);
    // The newest untouched samples, and tonight's C: once its record is whole.
    const bool CWritten = Cut >= HistoryRecordBytes;
    EXPECT_EQ(Series.Minutes[MaxSeriesSamples - 1], CWritten ? Now : NewYear + HistorySlots + 9);
    EXPECT_EQ(Series.Minutes[0], NewYear + HistorySlots + 10 - (CWritten ? 15 : 16));
    EXPECT_EQ(Pass.NextSlot, Cut / HistoryRecordBytes);
  }
}

TEST_F(HistoryFile, AHistoryThatIsNoFileOrCannotBeWrittenGivesItsError) {
  const DriveTable Drives = TableOf({Drive('C', 1000, 0)});
  Folder.MakeFolder(HistoryFileName);
  DriveHistory History;
  HistoryPass Pass;
  ReadHistory(Home(), Drives, NewYear, History, Pass);
  EXPECT_NE(Pass.Error.Code, 0);
  EXPECT_NE(std::string(Pass.Error.Path.Bytes, Pass.Error.Path.Length).find("KALMEX.HIS"),
            std::string::npos);
  EXPECT_NE(WriteHistory(Home(), Drives, NewYear, Pass.NextSlot).Code, 0);
}

}  // namespace
