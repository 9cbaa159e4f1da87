// Speed of the screen toolkit: direct text output and the window painter on the simulated
// PC, and the length and processor cost of a whole Delay(4000) on the host's own clock.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

#include "platform/host/pc/machine.h"
#include "platform/host/testing/simulated_pc.h"
#include "screen/screen.h"
#include "screen/window.h"

namespace {

void PrintAtRow(benchmark::State& State) {
  host::SimulatedPc Pc;
  const ByteView Line = View("Thank You For Using  KALMEX, a disk usage report for the sysop");
  for (auto _ : State) {
    PrintAt(12, 10, Line, 0x78);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations()) * Line.Length);
}
BENCHMARK(PrintAtRow);

Window ProgressFrame(int16_t Explode, int16_t Shadow) {
  Window Description;
  Description.Top = Cells(10);
  Description.Left = Cells(20);
  Description.Bottom = Cells(17);
  Description.Right = Cells(60);
  Description.Foreground = 8;
  Description.Background = 7;
  Description.Style = 8;
  Description.Explode = Explode;
  Description.Shadow = Shadow;
  return Description;
}

// Arguments: the opening animation and the shadow of the progress frame.
void PaintProgressFrame(benchmark::State& State) {
  host::SimulatedPc Pc;
  const auto Explode = static_cast<int16_t>(State.range(0));
  const auto Shadow = static_cast<int16_t>(State.range(1));
  for (auto _ : State) {
    Window Description = ProgressFrame(Explode, Shadow);
    PaintWindow(Description);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations()) * 8 * 41);
}
BENCHMARK(PaintProgressFrame)->Args({0, -1})->Args({2, 17})->Args({3, 4});

double ProcessSeconds() {
  timespec Now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
  return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) * 1e-9;
}

// A whole Delay(4000) on the host clock: it should last 4000 units of 65536 / 1193182 / 44 s
// and leave the processor idle while it waits.
void DelayFourThousandUnits(benchmark::State& State) {
  constexpr double UnitSeconds = 65536.0 / 1193182.0 / 44.0;
  constexpr double ExpectedSeconds = 4000 * UnitSeconds;
  host::PcOptions Options;
  Options.Time = host::TimeSource::Host;
  host::StartPc(Options);
  double WallSeconds = 0;
  double CpuSeconds = 0;
  for (auto _ : State) {
    const double CpuStart = ProcessSeconds();
    const auto WallStart = std::chrono::steady_clock::now();
    Delay(4000);
    WallSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - WallStart).count();
    CpuSeconds += ProcessSeconds() - CpuStart;
  }
  host::StopPc();
  const auto Runs = static_cast<double>(State.iterations());
  State.counters["expected_s"] = ExpectedSeconds;
  State.counters["wall_s"] = WallSeconds / Runs;
  State.counters["wall_error_pct"] =
      100.0 * (WallSeconds / Runs - ExpectedSeconds) / ExpectedSeconds;
  State.counters["cpu_s"] = CpuSeconds / Runs;
  State.counters["cpu_pct_of_wall"] = 100.0 * CpuSeconds / WallSeconds;
}
BENCHMARK(DelayFourThousandUnits)
    ->Iterations(2)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
