// The forecast of a drive from its series: filling or not, how fast and for how long, against
// one-off jumps, noise, missed nights and several runs a day; and its integer arithmetic.
#include "history/forecast.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t Day = MinutesPerDay;
constexpr uint64_t GB = 1000000000;
const uint32_t Start = MinuteStamp(1, 12, 2026, 2, 0);

/// A series of (minutes after Start, Spare) samples.
DriveSeries Series(const std::vector<std::pair<uint32_t, uint64_t>>& Samples) {
  DriveSeries Result;
  for (const auto& [After, Free] : Samples) {
    AddToSeries(Result, Start + After, Free);
  }
  return Result;
}

/// Nightly samples of Spare, one a day.
DriveSeries Nightly(const std::vector<uint64_t>& Free) {
  std::vector<std::pair<uint32_t, uint64_t>> Samples;
  for (uint32_t Night = 0; Night < Free.size(); ++Night) {
    Samples.emplace_back(Night * Day, Free[Night]);
  }
  return Series(Samples);
}

TEST(ForecastDrive, TellsFillingFromNotFillingAndCountsTheDaysLeft) {
  struct Case {
    const char* Name;
    DriveSeries Samples;
    ForecastKind Kind;
    uint64_t Growth;
    uint32_t Days;
  };
  const Case Cases[] = {
      {"two samples", Nightly({50 * GB, 49 * GB}), ForecastKind::TooFewSamples, 0, 0},
      {"three samples within a day", Series({{0, 50 * GB}, {600, 49 * GB}, {1400, 48 * GB}}),
       ForecastKind::TooFewSamples, 0, 0},
      {"three nights, 1 GB a night", Nightly({50 * GB, 49 * GB, 48 * GB}), ForecastKind::Filling,
       GB, 48},
      {"steady", Nightly({50 * GB, 50 * GB, 50 * GB, 50 * GB}), ForecastKind::NotFilling, 0, 0},
      {"shrinking use", Nightly({40 * GB, 41 * GB, 42 * GB, 43 * GB}), ForecastKind::NotFilling, 0,
       0},
      // A clean-up on the fourth night neither stops the forecast nor bends the rate.
      {"one clean-up", Nightly({30 * GB, 29 * GB, 28 * GB, 40 * GB, 39 * GB, 38 * GB}),
       ForecastKind::Filling, GB, 38},
      // A big download is a jump too.
      {"one download", Nightly({30 * GB, 29 * GB, 20 * GB, 19 * GB, 18 * GB}),
       ForecastKind::Filling, GB, 18},
      {"noise around a level", Nightly({30 * GB, 31 * GB, 29 * GB, 31 * GB, 30 * GB, 29 * GB}),
       ForecastKind::NotFilling, 0, 0},
      // Missed nights: two changes over two and three days are each a gigabyte a day.
      {"missed nights", Series({{0, 30 * GB}, {2 * Day, 28 * GB}, {5 * Day, 25 * GB}}),
       ForecastKind::Filling, GB, 25},
      // Several runs a day: those closer than 12 hours make no change of their own.
      {"runs an hour apart",
       Series(
           {{0, 30 * GB}, {60, 29 * GB}, {Day, 29 * GB}, {Day + 60, 28 * GB}, {2 * Day, 28 * GB}}),
       ForecastKind::Filling, GB, 28},
      {"full within a day", Nightly({3 * GB, 2 * GB, GB / 2}), ForecastKind::Filling, 1250000000,
       0},
      {"lasting past ten years", Nightly({4000 * GB, 4000 * GB - 1000000, 4000 * GB - 2000000}),
       ForecastKind::NotFilling, 0, 0},
      // Changes beyond any disk's are counted at 281 TB, without overflow.
      {"huge figures", Nightly({UINT64_MAX, UINT64_MAX / 2, 1}), ForecastKind::Filling,
       uint64_t{1} << 48, 0},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    DriveForecast Forecast;
    Forecast.DaysLeft = 99;
    ForecastDrive(Each.Samples, Forecast);
    EXPECT_EQ(Forecast.Kind, Each.Kind);
    EXPECT_EQ(Forecast.GrowthPerDay, Each.Growth);
    EXPECT_EQ(Forecast.DaysLeft, Each.Days);
  }
}

TEST(ForecastArithmetic, DividesAndRoundsThePercentageUp) {
  const std::pair<uint64_t, uint64_t> Quotients[] = {
      {7, 2}, {UINT64_MAX, 3}, {UINT64_MAX, UINT64_MAX}, {1, UINT64_MAX}, {12345678901234, 86400}};
  for (const auto& [Dividend, Divisor] : Quotients) {
    EXPECT_EQ(DivideCounts(Dividend, Divisor), Dividend / Divisor) << Dividend << "/" << Divisor;
  }
  EXPECT_EQ(DivideCounts(5, 0), 0U);

  struct Percent {
    uint64_t Used, Total;
    uint32_t Shown;
  };
  const Percent Percents[] = {{0, 100, 0},
                              {1, 100, 1},
                              {1, 1000, 1},
                              {910, 1000, 91},
                              {911, 1000, 92},
                              {100, 100, 100},
                              {0, 0, 0},
                              {2114682880, 2147450880, 99},
                              {UINT64_MAX, UINT64_MAX, 100},
                              {UINT64_MAX / 2, UINT64_MAX, 50}};
  for (const Percent& Each : Percents) {
    EXPECT_EQ(PercentUsed(Each.Used, Each.Total), Each.Shown) << Each.Used << "/" << Each.Total;
  }
}

}  // namespace
