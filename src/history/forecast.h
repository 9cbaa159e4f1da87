// The forecast of a drive: how fast its Spare shrinks, from its day-by-day changes with the
// jumps taken out around their median (so that one clean-up or one big download neither
// stops nor bends it), and the days until Spare runs out. Integer arithmetic only.
#pragma once

#include <stdint.h>

#include "history/history.h"

/// A series needs this many samples, over this many calendar days, for a forecast.
constexpr uint32_t FewestForecastSamples = 3;
constexpr uint32_t FewestForecastDays = 2;
/// A drive that would last longer than this is not filling.
constexpr uint32_t LongestForecastDays = 3650;
/// Two samples less than this apart make no change of their own: the later one waits for a
/// sample far enough on.
constexpr uint32_t ShortestChangeMinutes = 720;

enum class ForecastKind : uint8_t { TooFewSamples, NotFilling, Filling };

/// What the forecast says of one drive: the growth of Used per day (bytes) and, when it is
/// filling, the days until Spare reaches 0 from the newest sample, to the nearest whole day.
struct DriveForecast {
  ForecastKind Kind = ForecastKind::TooFewSamples;
  uint64_t GrowthPerDay = 0;
  uint32_t DaysLeft = 0;
};

/// The forecasts of a drive table's drives, by its index.
struct DriveForecasts {
  DriveForecast Drives[MaxSurveyedDrives];
};

/// The forecast of a series. The changes are taken from each sample to the first one at
/// least ShortestChangeMinutes later, each in bytes a day over the real time between them;
/// the drive is filling when their median is positive and at least three in four of them
/// are, and its Spare would last at most LongestForecastDays. The rate is that of the
/// changes within half and twice the median over their own time: one-off jumps left out.
void ForecastDrive(const DriveSeries& Series, DriveForecast& Forecast);

/// Dividend / Divisor of 64-bit counts, by shifts and subtractions (the DOS build has no
/// 64-bit division); 0 for a divisor of 0.
uint64_t DivideCounts(uint64_t Dividend, uint64_t Divisor);
/// Used as a whole percentage of Total, rounded up (0 for a Total of 0, at most 999).
uint32_t PercentUsed(uint64_t UsedBytes, uint64_t TotalBytes);
