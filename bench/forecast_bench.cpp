// How right the forecast is and what it costs. Synthetic nightly series go through the real
// history file (written as records, read back by ReadHistory) and ForecastDrive; beside each
// figure stands the same figure of a least-squares line over the same samples, the peer. The
// cost is that of reading a full history (256 KB) and forecasting 24 drives, beside the
// 2 ms a run may spend on it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "history/forecast.h"
#include "history/history.h"
#include "platform/host/testing/simulated_pc.h"
#include "ratio.h"
#include "support/dos_session.h"
#include "support/temp_dir.h"

namespace {

constexpr double GB = 1e9;
constexpr uint64_t Total = 1000000000000;  // a 1 TB disk
constexpr int Nights = 14;
constexpr int Trials = 400;
const uint32_t FirstNight = MinuteStamp(1, 3, 2027, 2, 0);

std::string Record(const HistorySample& Sample) {
  uint8_t Bytes[HistoryRecordBytes];
  EncodeSample(Sample, Bytes);
  return std::string(reinterpret_cast<const char*>(Bytes), HistoryRecordBytes);
}

/// What one forecaster says of a series: the days until full, or nothing (not filling).
using Days = std::optional<double>;

/// The peer: a least-squares line of Spare over the days, full where it reaches 0.
Days LeastSquaresDays(const std::vector<double>& Free) {
  const auto Count = static_cast<double>(Free.size());
  double SumX = 0, SumY = 0, SumXY = 0, SumXX = 0;
  for (size_t Night = 0; Night < Free.size(); ++Night) {
    const auto X = static_cast<double>(Night);
    SumX += X;
    SumY += Free[Night];
    SumXY += X * Free[Night];
    SumXX += X * X;
  }
  const double Slope = (Count * SumXY - SumX * SumY) / (Count * SumXX - SumX * SumX);
  if (Slope >= 0 || Free.back() / -Slope > LongestForecastDays) {
    return std::nullopt;
  }
  return Free.back() / -Slope;
}

/// KALMEX's forecast of the same nights, through a history file and ReadHistory.
class Forecaster {
 public:
  Forecaster() {
    host::SimulatedPcOptions Options;
    Options.CurrentDir = Folder.Path();
    Pc.emplace(Options);
  }

  /// Each night's Spare of one volume; a night of another Total (a new disk) where given.
  Days Forecast(const std::vector<double>& Free, const std::vector<uint64_t>& Totals = {}) {
    std::string File;
    for (size_t Night = 0; Night < Free.size(); ++Night) {
      const uint64_t Size = Totals.empty() ? Total : Totals[Night];
      File += Record({'D', 7, Size, static_cast<uint64_t>(Free[Night]),
                      FirstNight + static_cast<uint32_t>(Night) * MinutesPerDay});
    }
    Folder.WriteFile(HistoryFileName, File);
    SurveyedDrive Drive;
    Drive.Letter = 'D';
    Drive.Serial = 7;
    Drive.TotalBytes = Totals.empty() ? Total : Totals.back();
    DriveTable Table;
    Table.Drives[Table.Count++] = Drive;
    DriveHistory History;
    HistoryPass Pass;
    ReadHistory(test_support::BytesOf(Folder.Path()), Table,
                FirstNight + static_cast<uint32_t>(Free.size() - 1) * MinutesPerDay, History, Pass);
    DriveForecast Result;
    ForecastDrive(History.Series[0], Result);
    if (Result.Kind != ForecastKind::Filling) {
      return std::nullopt;
    }
    return static_cast<double>(Result.DaysLeft);
  }

 private:
  test_support::TempDir Folder;
  std::optional<host::SimulatedPc> Pc;
};

/// 14 nights of a steady fill of Rate a night, each night's change off by up to ±20 %; with
/// a clean-up, 20 % of the disk freed on night 7.
std::vector<double> FillingNights(std::mt19937& Random, double Rate, bool CleanUp) {
  std::uniform_real_distribution<double> Noise(0.8, 1.2);
  std::vector<double> Free = {400 * GB};
  for (int Night = 1; Night < Nights; ++Night) {
    double Next = Free.back() - Rate * Noise(Random);
    if (CleanUp && Night == 6) {
      Next += 0.2 * static_cast<double>(Total);
    }
    Free.push_back(Next);
  }
  return Free;
}

/// The error of a forecast against the truth, in percent; a forecast of "not filling" for a
/// drive that fills counts as 100 %.
double ErrorPercent(const Days& Said, double Truth) {
  return Said ? std::fabs(*Said - Truth) / Truth * 100 : 100;
}

/// The error at a share of the series sorted by it (0.95: 95 in 100 do better or as well).
double Percentile(std::vector<double> Errors, double Share) {
  std::sort(Errors.begin(), Errors.end());
  return Errors[static_cast<size_t>(Share * static_cast<double>(Errors.size() - 1))];
}

/// The errors of KALMEX and of the peer over many series of a filling drive: the mean, the
/// 95th percentile and the worst.
void FillingDrive(benchmark::State& State, bool CleanUp) {
  std::vector<double> Errors;
  std::vector<double> PeerErrors;
  for (auto _ : State) {
    Forecaster Kalmex;
    std::mt19937 Random(CleanUp ? 2027 : 1994);
    Errors.clear();
    PeerErrors.clear();
    for (int Trial = 0; Trial < Trials; ++Trial) {
      const double Rate = 10 * GB;
      const std::vector<double> Free = FillingNights(Random, Rate, CleanUp);
      const double Truth = Free.back() / Rate;
      Errors.push_back(ErrorPercent(Kalmex.Forecast(Free), Truth));
      PeerErrors.push_back(ErrorPercent(LeastSquaresDays(Free), Truth));
    }
  }
  const auto Mean = [](const std::vector<double>& Values) {
    double Sum = 0;
    for (const double Value : Values) {
      Sum += Value;
    }
    return Sum / static_cast<double>(Values.size());
  };
  bench::ReportRatio(State, "worst_error_pct", Percentile(Errors, 1), "least_squares_worst_pct",
                     Percentile(PeerErrors, 1));
  bench::ReportRatio(State, "p95_error_pct", Percentile(Errors, 0.95), "least_squares_p95_pct",
                     Percentile(PeerErrors, 0.95), "p95_ratio");
  bench::ReportRatio(State, "mean_error_pct", Mean(Errors), "least_squares_mean_pct",
                     Mean(PeerErrors), "mean_ratio");
}
BENCHMARK_CAPTURE(FillingDrive, SteadyFillPlusMinus20Percent, false)->Iterations(1);
BENCHMARK_CAPTURE(FillingDrive, WithOneCleanUpOf20PercentOnNight7, true)->Iterations(1);

/// The share of series that each says "not filling" for, over drives that do not fill.
void DriveThatDoesNotFill(benchmark::State& State, bool Shrinking) {
  double NotFilling = 0;
  double PeerNotFilling = 0;
  for (auto _ : State) {
    Forecaster Kalmex;
    std::mt19937 Random(Shrinking ? 7 : 11);
    std::uniform_real_distribution<double> Wander(-5 * GB, 5 * GB);
    NotFilling = PeerNotFilling = 0;
    for (int Trial = 0; Trial < Trials; ++Trial) {
      std::vector<double> Free;
      Free.reserve(Nights);
      for (int Night = 0; Night < Nights; ++Night) {
        Free.push_back(400 * GB + (Shrinking ? Night * 2 * GB : 0) + Wander(Random));
      }
      NotFilling += Kalmex.Forecast(Free) ? 0 : 100.0 / Trials;
      PeerNotFilling += LeastSquaresDays(Free) ? 0 : 100.0 / Trials;
    }
  }
  bench::ReportRatio(State, "not_filling_pct", NotFilling, "least_squares_not_filling_pct",
                     PeerNotFilling);
}
BENCHMARK_CAPTURE(DriveThatDoesNotFill, NoiseOnly, false)->Iterations(1);
BENCHMARK_CAPTURE(DriveThatDoesNotFill, ShrinkingUse, true)->Iterations(1);

/// After a new disk (another Total) on night 8: the nights of the new disk that already get
/// a forecast before it has three samples (from KALMEX: none), beside the peer's, which
/// knows no volumes.
void NewDisk(benchmark::State& State) {
  double Early = 0;
  double PeerEarly = 0;
  for (auto _ : State) {
    Forecaster Kalmex;
    std::mt19937 Random(3);
    Early = PeerEarly = 0;
    const std::vector<double> Old = FillingNights(Random, 10 * GB, false);
    for (int NewNights = 1; NewNights <= 2; ++NewNights) {
      std::vector<double> Free(Old.begin(), Old.begin() + 7);
      std::vector<uint64_t> Totals(7, Total);
      for (int Night = 0; Night < NewNights; ++Night) {
        Free.push_back(1900 * GB - Night * 10 * GB);
        Totals.push_back(2 * Total);
      }
      Early += Kalmex.Forecast(Free, Totals) ? 1 : 0;
      PeerEarly += LeastSquaresDays(Free) ? 1 : 0;
    }
  }
  bench::ReportRatio(State, "early_forecasts", Early, "least_squares_early_forecasts", PeerEarly);
}
BENCHMARK(NewDisk)->Iterations(1);

/// Reading a full history of 24 drives (256 KB) and forecasting each, beside 2 ms.
void ReadFullHistoryAndForecast24Drives(benchmark::State& State) {
  test_support::TempDir Folder;
  host::SimulatedPcOptions Options;
  Options.CurrentDir = Folder.Path();
  host::SimulatedPc Pc(Options);
  DriveTable Table;
  for (char Letter = 'C'; Letter <= 'Z'; ++Letter) {
    SurveyedDrive& Drive = Table.Drives[Table.Count++];
    Drive.Letter = Letter;
    Drive.TotalBytes = Total;
  }
  std::string File;
  const uint32_t Batches = HistorySlots / MaxSurveyedDrives;
  for (uint32_t Batch = 0; Batch < Batches; ++Batch) {
    for (char Letter = 'C'; Letter <= 'Z'; ++Letter) {
      File += Record({Letter, 0, Total, 500000000000 - Batch * 1000000000ULL,
                      FirstNight + Batch * MinutesPerDay / 12});
    }
  }
  File.resize(HistorySlots * HistoryRecordBytes, 'x');
  Folder.WriteFile(HistoryFileName, File);
  const uint32_t Now = FirstNight + Batches * MinutesPerDay / 12;
  double Seconds = 0;
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    DriveHistory History;
    HistoryPass Pass;
    ReadHistory(test_support::BytesOf(Folder.Path()), Table, Now, History, Pass);
    DriveForecasts Forecasts;
    for (uint32_t Index = 0; Index < Table.Count; ++Index) {
      ForecastDrive(History.Series[Index], Forecasts.Drives[Index]);
    }
    benchmark::DoNotOptimize(Forecasts);
    Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  }
  bench::ReportRatio(State, "ms", Seconds * 1000 / static_cast<double>(State.iterations()),
                     "allowed_ms", 2.0);
}
BENCHMARK(ReadFullHistoryAndForecast24Drives)->Unit(benchmark::kMillisecond);

}  // namespace
