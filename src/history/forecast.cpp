// The forecast: the day-by-day changes of a series, their median and how many point the
// same way, and the days that Spare lasts at that rate.
#include "history/forecast.h"

namespace {

/// Changes beyond this many bytes are counted as this many, so that neither the scaling to a
/// day nor the sum of a series' changes overflows (281 TB, far beyond any disk's change).
constexpr uint64_t LargestChange = uint64_t{1} << 48;
/// The most a percentage shows (Used beyond Total comes only from a hostile answer).
constexpr uint32_t LargestPercent = 999;

/// Sorts a few values in place.
void SortChanges(int64_t* Values, uint32_t Count) {
  for (uint32_t Index = 1; Index < Count; ++Index) {
    const int64_t Value = Values[Index];
    uint32_t At = Index;
    while (At > 0 && Values[At - 1] > Value) {
      Values[At] = Values[At - 1];
      --At;
    }
    Values[At] = Value;
  }
}

/// The growth of Used in bytes a day between two samples Minutes apart, signed.
int64_t ChangePerDay(uint64_t EarlierFree, uint64_t LaterFree, uint32_t Minutes) {
  const bool Grew = EarlierFree >= LaterFree;
  uint64_t Bytes = Grew ? EarlierFree - LaterFree : LaterFree - EarlierFree;
  if (Bytes > LargestChange) {
    Bytes = LargestChange;
  }
  const auto PerDay = static_cast<int64_t>(DivideCounts(Bytes * MinutesPerDay, Minutes));
  return Grew ? PerDay : -PerDay;
}

}  // namespace

uint64_t DivideCounts(uint64_t Dividend, uint64_t Divisor) {
  if (Divisor == 0) {
    return 0;
  }
  uint64_t Quotient = 0;
  uint64_t Rest = 0;
  for (int Bit = 63; Bit >= 0; --Bit) {
    Rest = Rest << 1 | (Dividend >> Bit & 1);
    if (Rest >= Divisor) {
      Rest -= Divisor;
      Quotient |= uint64_t{1} << Bit;
    }
  }
  return Quotient;
}

uint32_t PercentUsed(uint64_t UsedBytes, uint64_t TotalBytes) {
  // Both scaled down alike (only beyond 16 PB) until a thousandfold figure fits.
  while (UsedBytes > (uint64_t{1} << 54) || TotalBytes > (uint64_t{1} << 54)) {
    UsedBytes >>= 1;
    TotalBytes >>= 1;
  }
  if (TotalBytes == 0) {
    return 0;
  }
  // The least percentage whose share of Total holds Used, counted up: no division needed.
  const uint64_t Hundredfold = UsedBytes * 100;
  uint32_t Percent = 0;
  while (Percent < LargestPercent && TotalBytes * Percent < Hundredfold) {
    ++Percent;
  }
  return Percent;
}

void ForecastDrive(const DriveSeries& Series, DriveForecast& Forecast) {
  Forecast = DriveForecast{};
  if (Series.Count < FewestForecastSamples ||
      Series.Minutes[Series.Count - 1] / MinutesPerDay - Series.Minutes[0] / MinutesPerDay <
          FewestForecastDays) {
    return;
  }
  // Each change from one sample to the first at least ShortestChangeMinutes later.
  int64_t Changes[MaxSeriesSamples];
  int64_t Bytes[MaxSeriesSamples];
  uint32_t Minutes[MaxSeriesSamples];
  uint32_t Count = 0;
  uint32_t Rising = 0;
  uint32_t From = 0;
  for (uint32_t To = 1; To < Series.Count; ++To) {
    const uint32_t Apart = Series.Minutes[To] - Series.Minutes[From];
    if (Apart < ShortestChangeMinutes) {
      continue;
    }
    Changes[Count] = ChangePerDay(Series.Free[From], Series.Free[To], Apart);
    Bytes[Count] = ChangePerDay(Series.Free[From], Series.Free[To], MinutesPerDay);
    Minutes[Count] = Apart;
    Rising += Changes[Count] > 0 ? 1 : 0;
    ++Count;
    From = To;
  }
  Forecast.Kind = ForecastKind::NotFilling;
  if (Count == 0) {
    return;
  }
  int64_t Sorted[MaxSeriesSamples];
  for (uint32_t Index = 0; Index < Count; ++Index) {
    Sorted[Index] = Changes[Index];
  }
  SortChanges(Sorted, Count);
  const int64_t Median =
      Count % 2 == 1 ? Sorted[Count / 2] : Sorted[Count / 2 - 1] / 2 + Sorted[Count / 2] / 2;
  if (Median <= 0 || Rising * 4 < Count * 3) {
    return;
  }
  // The jumps taken out (changes under half or over twice the median), the rate is that of
  // the rest over their own time: the line through them.
  int64_t KeptBytes = 0;
  uint64_t KeptMinutes = 0;
  for (uint32_t Index = 0; Index < Count; ++Index) {
    if (Changes[Index] >= Median / 2 && Changes[Index] <= Median * 2) {
      KeptBytes += Bytes[Index];
      KeptMinutes += Minutes[Index];
    }
  }
  Forecast.GrowthPerDay =
      DivideCounts(static_cast<uint64_t>(KeptBytes) * MinutesPerDay, KeptMinutes);
  // Whole days, the nearest: "full in about N days".
  const uint64_t Days = DivideCounts(Series.Free[Series.Count - 1] + Forecast.GrowthPerDay / 2,
                                     Forecast.GrowthPerDay);
  if (Forecast.GrowthPerDay == 0 || Days > LongestForecastDays) {
    Forecast.GrowthPerDay = 0;
    return;
  }
  Forecast.Kind = ForecastKind::Filling;
  Forecast.DaysLeft = static_cast<uint32_t>(Days);
}
