// Power-on of the emulated PC (its megabyte cleared, the BIOS data area, the video buffer
// and the vector table set) beside a plain memset of one megabyte.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "platform/host/pc/machine.h"
#include "ratio.h"

namespace {

using Clock = std::chrono::steady_clock;

double MicrosecondsSince(Clock::time_point Start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - Start).count();
}

void BM_PowerOnBesideMemset(benchmark::State& State) {
  const auto Megabyte = std::make_unique<unsigned char[]>(1 << 20);
  host::PcOptions Options;
  Options.Time = host::TimeSource::Virtual;
  double PowerOn = 0;
  double Memset = 0;
  for (auto _ : State) {
    auto Start = Clock::now();
    host::StartPc(Options);
    PowerOn += MicrosecondsSince(Start);
    host::StopPc();
    Start = Clock::now();
    std::memset(Megabyte.get(), static_cast<int>(State.iterations() & 0xFF), 1 << 20);
    benchmark::DoNotOptimize(Megabyte.get());
    benchmark::ClobberMemory();
    Memset += MicrosecondsSince(Start);
  }
  const auto Runs = static_cast<double>(State.iterations());
  bench::ReportRatio(State, "power_on_us", PowerOn / Runs, "memset_us", Memset / Runs);
}
BENCHMARK(BM_PowerOnBesideMemset)->Unit(benchmark::kMicrosecond);

}  // namespace
