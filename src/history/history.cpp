// The history file: its records, the series read from it for tonight's drives, and tonight's
// samples put behind the newest batch of the ring (at its start again once it is full), so
// that whatever a crash cuts short only ever costs the oldest samples.
#include "history/history.h"

#include "dos/datetime.h"
#include "platform/fileforms/files.h"

namespace {

constexpr uint8_t RecordMark = 'K';
constexpr uint32_t SumAt = 28;
/// Records read at a time: the text reader's buffer size, a whole number of records.
constexpr uint32_t ChunkRecords = TextReadBufferSize / HistoryRecordBytes;

// The record's numbers are little-endian, as both machines keep them in memory: they are
// copied as they lie, which costs the DOS build no 64-bit shifts.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are copied as they lie");

template <typename Number>
void PutNumber(uint8_t* At, Number Value) {
  __builtin_memcpy(At, &Value, sizeof Value);
}

template <typename Number>
Number GetNumber(const uint8_t* At) {
  Number Value;
  __builtin_memcpy(&Value, At, sizeof Value);
  return Value;
}

uint32_t RecordSum(const uint8_t* Record) {
  uint32_t Sum = 2166136261U;
  for (uint32_t Index = 0; Index < SumAt; ++Index) {
    Sum = (Sum ^ Record[Index]) * 16777619U;
  }
  return Sum;
}

/// The table's index of the drive whose volume key a sample has, or Count when none has.
uint32_t DriveOfSample(const HistorySample& Sample, const DriveTable& Table) {
  const char Letter = Sample.Letter;
  const uint32_t Serial = Sample.Serial;
  const uint64_t Total = Sample.TotalBytes;
  for (uint32_t Index = 0; Index < Table.Count; ++Index) {
    const SurveyedDrive& Drive = Table.Drives[Index];
    if (Drive.Letter == Letter && Drive.Serial == Serial && Drive.TotalBytes == Total &&
        !Drive.StoppedAnswering) {
      return Index;
    }
  }
  return Table.Count;
}

/// Where the next batch goes: behind the last record of the newest batch, the run of
/// records with the latest minute (one that wraps from the ring's end to its start ends at
/// the start's run).
struct NextSlot {
  uint32_t Latest = 0;
  bool Any = false;
  uint32_t RunEnd = 0;
  uint32_t FirstMinute = 0;  // the minute of slot 0 and how far its run goes
  uint32_t FirstRunEnd = 0;
  bool FirstValid = false;
};

void NoteSlot(NextSlot& Next, uint32_t Slot, bool Valid, uint32_t Minute) {
  if (Slot == 0) {
    Next.FirstValid = Valid;
    Next.FirstMinute = Minute;
  }
  if (Valid && Next.FirstValid && Minute == Next.FirstMinute && Next.FirstRunEnd == Slot) {
    Next.FirstRunEnd = Slot + 1;
  }
  if (Valid && (!Next.Any || Minute > Next.Latest)) {
    Next.Any = true;
    Next.Latest = Minute;
    Next.RunEnd = Slot + 1;
  } else if (Valid && Minute == Next.Latest) {
    Next.RunEnd = Slot + 1;  // the later of two runs of the same minute
  }
}

/// The slot of the next batch; behind the last slot read (a torn record's place) while the
/// ring is not full.
uint32_t SlotOfNextBatch(const NextSlot& Next, uint32_t Slots) {
  if (!Next.Any) {
    return Slots < HistorySlots ? Slots : 0;
  }
  if (Next.RunEnd >= HistorySlots) {
    return Next.FirstValid && Next.FirstMinute == Next.Latest ? Next.FirstRunEnd % HistorySlots : 0;
  }
  return Next.RunEnd;
}

/// Reads every record of the ring, adds those of the table's volumes in the window to
/// History, and finds where tonight's batch goes.
uint16_t ReadRecords(FileHandle Handle, uint32_t Size, const DriveTable& Table, uint32_t Now,
                     DriveHistory& History, HistoryPass& Pass) {
  uint32_t Slots = Size / HistoryRecordBytes;
  if (Slots > HistorySlots) {
    Slots = HistorySlots;
  } else if (Size % HistoryRecordBytes != 0) {
    ++Pass.SkippedRecords;  // a record torn at the end
  }
  const uint32_t From = Now >= SeriesDays * MinutesPerDay ? Now - SeriesDays * MinutesPerDay : 0;
  NextSlot Next;
  uint8_t Chunk[ChunkRecords * HistoryRecordBytes];
  for (uint32_t First = 0; First < Slots; First += ChunkRecords) {
    const uint32_t Count = Slots - First < ChunkRecords ? Slots - First : ChunkRecords;
    const uint16_t Code = ReadAtOffset(Handle, First * HistoryRecordBytes, Chunk,
                                       static_cast<uint16_t>(Count * HistoryRecordBytes));
    if (Code != DosError::None) {
      return Code;
    }
    for (uint32_t Index = 0; Index < Count; ++Index) {
      HistorySample Sample;
      const bool Valid = DecodeSample(Chunk + Index * HistoryRecordBytes, Sample);
      // A sample later than now (a clock set back since) is not where the ring goes on.
      NoteSlot(Next, First + Index, Valid && Sample.Minute <= Now, Sample.Minute);
      if (!Valid) {
        ++Pass.SkippedRecords;
        continue;
      }
      if (Sample.Minute < From || Sample.Minute > Now) {
        continue;
      }
      const uint32_t Drive = DriveOfSample(Sample, Table);
      if (Drive < Table.Count) {
        AddToSeries(History.Series[Drive], Sample.Minute, Sample.FreeBytes);
      }
    }
  }
  Pass.NextSlot = SlotOfNextBatch(Next, Slots);
  return DosError::None;
}

/// The history file's path in the home folder.
void HistoryPath(ByteView HomeDir, PathText& Path) {
  Clear(Path);
  Append(Path, HomeDir);
  Append(Path, '\\');
  Append(Path, HistoryFileName);
}

/// Writes tonight's records from slot At on, wrapping to the ring's start.
uint16_t WriteBatch(const RecordFile& File, uint32_t At, const uint8_t* Records, uint32_t Count) {
  const uint32_t BeforeEnd = HistorySlots - At < Count ? HistorySlots - At : Count;
  uint16_t Code = WriteAtOffset(File.Handle, At * HistoryRecordBytes, Records,
                                static_cast<uint16_t>(BeforeEnd * HistoryRecordBytes));
  if (Code == DosError::None && BeforeEnd < Count) {
    Code = WriteAtOffset(File.Handle, 0, Records + BeforeEnd * HistoryRecordBytes,
                         static_cast<uint16_t>((Count - BeforeEnd) * HistoryRecordBytes));
  }
  return Code;
}

}  // namespace

void EncodeSample(const HistorySample& Sample, uint8_t* Record) {
  Record[0] = RecordMark;
  Record[1] = static_cast<uint8_t>(Sample.Letter);
  Record[2] = 0;
  Record[3] = 0;
  PutNumber(Record + 4, Sample.Serial);
  PutNumber(Record + 8, Sample.TotalBytes);
  PutNumber(Record + 16, Sample.FreeBytes);
  PutNumber(Record + 24, Sample.Minute);
  PutNumber(Record + SumAt, RecordSum(Record));
}

bool DecodeSample(const uint8_t* Record, HistorySample& Sample) {
  if (Record[0] != RecordMark || GetNumber<uint32_t>(Record + SumAt) != RecordSum(Record)) {
    return false;
  }
  Sample.Letter = static_cast<char>(Record[1]);
  Sample.Serial = GetNumber<uint32_t>(Record + 4);
  Sample.TotalBytes = GetNumber<uint64_t>(Record + 8);
  Sample.FreeBytes = GetNumber<uint64_t>(Record + 16);
  Sample.Minute = GetNumber<uint32_t>(Record + 24);
  return true;
}

void AddToSeries(DriveSeries& Series, uint32_t Minute, uint64_t FreeBytes) {
  uint32_t At = Series.Count;
  if (Series.Count == MaxSeriesSamples) {
    if (Minute < Series.Minutes[0]) {
      return;
    }
    // The oldest goes to make room.
    for (uint32_t Index = 1; Index < Series.Count; ++Index) {
      Series.Minutes[Index - 1] = Series.Minutes[Index];
      Series.Free[Index - 1] = Series.Free[Index];
    }
    --At;
  } else {
    ++Series.Count;
  }
  while (At > 0 && Series.Minutes[At - 1] > Minute) {
    Series.Minutes[At] = Series.Minutes[At - 1];
    Series.Free[At] = Series.Free[At - 1];
    --At;
  }
  Series.Minutes[At] = Minute;
  Series.Free[At] = FreeBytes;
}

uint32_t MinuteStamp(int16_t Day, int16_t Month, int16_t Year, uint8_t Hour, uint8_t Minute) {
  const uint32_t Days = DayNumber(Day, Month, Year);
  return Days == NoDayNumber ? 0 : Days * MinutesPerDay + Hour * 60U + Minute;
}

bool HistoryWanted() {
  PathText Value;
  return ReadEnvironment(View("KALMEX_HISTORY"), Value) != EnvironmentValue::Found ||
         !SameBytes(View(Value), View("off"));
}

uint32_t RunMinute(int16_t Day, int16_t Month, int16_t Year) {
  Text<8> Time;  // "hh:mm:ss"
  ReadSystemTimeText(Time);
  const auto Digits = [&Time](uint32_t At) {
    return static_cast<uint8_t>((Time.Bytes[At] - '0') * 10 + (Time.Bytes[At + 1] - '0'));
  };
  return MinuteStamp(Day, Month, Year, Digits(0), Digits(3));
}

void ReadHistory(ByteView HomeDir, const DriveTable& Table, uint32_t Now, DriveHistory& History,
                 HistoryPass& Pass) {
  PathText Path;
  HistoryPath(HomeDir, Path);
  Pass.Error = MakeFileError(DosError::None, View(Path));
  Pass.SkippedRecords = 0;
  Pass.NextSlot = 0;
  FileHandle Handle = 0;
  uint16_t Code = DosOpen(View(Path), OpenAccess::Read, Handle);
  if (Code == DosError::FileNotFound) {
    return;
  }
  if (Code == DosError::None) {
    uint32_t Size = 0;
    Code = DosSeek(Handle, 0, SeekOrigin::End, Size);
    if (Code == DosError::None) {
      Code = ReadRecords(Handle, Size, Table, Now, History, Pass);
    }
    const uint16_t Closed = DosClose(Handle);
    if (Code == DosError::None) {
      Code = Closed;
    }
  }
  Pass.Error.Code = Code;
}

void AddTonightsSamples(const DriveTable& Table, uint32_t Now, DriveHistory& History) {
  for (uint32_t Index = 0; Index < Table.Count; ++Index) {
    if (!Table.Drives[Index].StoppedAnswering) {
      AddToSeries(History.Series[Index], Now, Table.Drives[Index].FreeBytes);
    }
  }
}

FileError WriteHistory(ByteView HomeDir, const DriveTable& Table, uint32_t Now, uint32_t NextSlot) {
  uint8_t Batch[MaxSurveyedDrives * HistoryRecordBytes];
  uint32_t Count = 0;
  for (uint32_t Index = 0; Index < Table.Count; ++Index) {
    const SurveyedDrive& Drive = Table.Drives[Index];
    if (!Drive.StoppedAnswering) {
      const HistorySample Sample{Drive.Letter, Drive.Serial, Drive.TotalBytes, Drive.FreeBytes,
                                 Now};
      EncodeSample(Sample, Batch + Count * HistoryRecordBytes);
      ++Count;
    }
  }
  PathText Path;
  HistoryPath(HomeDir, Path);
  if (Count == 0) {
    return MakeFileError(DosError::None, View(Path));
  }
  RecordFile File;
  FileError Error = OpenRecordFile(File, View(Path));
  if (!Succeeded(Error)) {
    return Error;
  }
  Error.Code = WriteBatch(File, NextSlot, Batch, Count);
  const uint16_t Closed = DosClose(File.Handle);
  if (Succeeded(Error)) {
    Error.Code = Closed;
  }
  return Error;
}
