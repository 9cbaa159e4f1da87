// The drive history KALMEX.HIS in the board's home folder: one sample per drive and run
// (its volume key, the time, Total and Spare) in fixed 32-byte records, each with its own
// checksum, kept in a ring of at most 256 KB that reuses the room of its oldest samples.
#pragma once

#include <stdint.h>

#include "platform/system.h"
#include "platform/text.h"
#include "survey/survey.h"

/// The history file's name in the home folder.
constexpr const char* HistoryFileName = "KALMEX.HIS";
constexpr uint32_t HistoryRecordBytes = 32;
/// Records the file holds at most: 256 KB, a little less than a year of 24 drives a night.
constexpr uint32_t HistorySlots = 8192;
/// Samples older than this are not read.
constexpr uint32_t HistoryKeptDays = 400;
/// The window of samples a forecast reads, and the most samples of one drive it keeps.
constexpr uint32_t SeriesDays = 30;
constexpr uint32_t MaxSeriesSamples = 16;
constexpr uint32_t MinutesPerDay = 1440;

/// One record: a drive's volume key (letter, serial and Total), when it was measured (in
/// minutes since 1 January 1980, 00:00) and its Spare then.
struct HistorySample {
  char Letter = 'C';
  uint32_t Serial = 0;
  uint64_t TotalBytes = 0;
  uint64_t FreeBytes = 0;
  uint32_t Minute = 0;
};

/// The record of a sample: "K", the letter, two zero bytes, then little-endian the serial,
/// Total, Spare and minute, and the FNV-1a sum of those 28 bytes.
void EncodeSample(const HistorySample& Sample, uint8_t* Record);
/// False for a record whose mark or sum is wrong.
bool DecodeSample(const uint8_t* Record, HistorySample& Sample);

/// One drive's samples of the series window, oldest first.
struct DriveSeries {
  uint32_t Minutes[MaxSeriesSamples] = {};
  uint64_t Free[MaxSeriesSamples] = {};
  uint32_t Count = 0;
};

/// The series of the drives of a drive table, by the table's index.
struct DriveHistory {
  DriveSeries Series[MaxSurveyedDrives];
};

/// Adds a sample to a series in time order; when it is full, the oldest goes (a sample older
/// than all of a full series is not taken).
void AddToSeries(DriveSeries& Series, uint32_t Minute, uint64_t FreeBytes);

/// The minute stamp of a date and time, or 0 when the date is outside 1980 to 2099.
uint32_t MinuteStamp(int16_t Day, int16_t Month, int16_t Year, uint8_t Hour, uint8_t Minute);

/// False when KALMEX_HISTORY is "off": no history is read or kept.
bool HistoryWanted();
/// The minute stamp of the run: its date and the time of day now.
uint32_t RunMinute(int16_t Day, int16_t Month, int16_t Year);

/// What a read of the history file came to, and where tonight's batch goes.
struct HistoryPass {
  FileError Error;              // Code 0 when the file was read whole (or is not there yet)
  uint32_t SkippedRecords = 0;  // bad or torn records passed over
  uint32_t NextSlot = 0;
};

/// Reads the history file of HomeDir into History for the drives of Table: the samples of
/// their volume keys within SeriesDays before Now, and where the next batch goes (behind the
/// newest batch, or at the ring's start once it is full). A missing file is an empty history.
/// A failure leaves the series read so far.
void ReadHistory(ByteView HomeDir, const DriveTable& Table, uint32_t Now, DriveHistory& History,
                 HistoryPass& Pass);
/// Adds tonight's sample (taken at Now) of each drive with figures to its series.
void AddTonightsSamples(const DriveTable& Table, uint32_t Now, DriveHistory& History);
/// Writes tonight's samples to the history file at the slot ReadHistory found (NextSlot),
/// making the file when it is missing, opened as every board file. Gives the error, Code 0 on
/// success.
FileError WriteHistory(ByteView HomeDir, const DriveTable& Table, uint32_t Now, uint32_t NextSlot);
