// A whole headless run of kalmex, as cron or a systemd timer starts it: the real binary in a
// session without a terminal on a fresh copy of the sample board, its wall time and its
// processor time (user and system, from the kernel's account of the child). Targets: at most
// 50 ms of wall time beyond the run's fsyncs and at most 15 ms of processor time.
//
// The fsyncs are the disk's, not the run's: on a board in memory (tmpfs, /dev/shm) they
// return at once, so that the wall time there is the time beyond them. The same run on the
// temporary folder's disk shows what the fsyncs add.
#include <benchmark/benchmark.h>
#include <sys/statfs.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "process.h"

namespace {

namespace fs = std::filesystem;

constexpr double WallTargetMs = 50;
constexpr double ProcessorTargetMs = 15;
constexpr long TmpfsMagic = 0x01021994;

// A fresh folder under Base with a copy of the sample board; removed when it goes.
struct BoardCopy {
  explicit BoardCopy(const std::string& Base) {
    std::string Template = Base + "/kalmex-bench-XXXXXX";
    if (mkdtemp(Template.data()) != nullptr) {
      Path = Template;
      fs::copy(fs::path(KALMEX_SOURCE_DIR) / "examples" / "board", Path,
               fs::copy_options::recursive);
    }
  }
  ~BoardCopy() {
    if (!Path.empty()) {
      std::error_code Ignored;
      fs::remove_all(Path, Ignored);
    }
  }
  BoardCopy(const BoardCopy&) = delete;
  BoardCopy& operator=(const BoardCopy&) = delete;
  std::string Path;
};

std::string TemporaryFolder() {
  const char* Temp = std::getenv("TMPDIR");
  return Temp != nullptr && *Temp != '\0' ? Temp : "/tmp";
}

bool IsTmpfs(const std::string& Folder) {
  struct statfs Figures {};
  return statfs(Folder.c_str(), &Figures) == 0 && Figures.f_type == TmpfsMagic;
}

void RunHeadless(benchmark::State& State, const std::string& Base, bool Targets) {
  if (Base.empty()) {
    State.SkipWithError("no tmpfs at /dev/shm");
    return;
  }
  double WallMs = 0;
  double ProcessorMs = 0;
  for (auto _ : State) {
    const BoardCopy Board(Base);
    if (Board.Path.empty()) {
      State.SkipWithError("cannot make a board folder");
      return;
    }
    const std::vector<std::string> Environment = {
        "PATH=/usr/bin:/bin", "TERM=xterm", "GTPATH=C:\\GT",
        "KALMEX_DRIVES=C=" + Board.Path + ",geometry=512:64:65535:1000"};
    const auto Start = std::chrono::steady_clock::now();
    const run_test::ProcessResult Result =
        run_test::RunWithoutTerminal({KALMEX_BINARY}, Environment, Board.Path);
    const std::chrono::duration<double> Wall = std::chrono::steady_clock::now() - Start;
    if (Result.ExitStatus != 0) {
      State.SkipWithError(("the run failed: " + Result.Errors).c_str());
      return;
    }
    State.SetIterationTime(Wall.count());
    WallMs += Wall.count() * 1000;
    ProcessorMs += std::chrono::duration<double, std::milli>(Result.ProcessorTime).count();
  }
  const auto Runs = static_cast<double>(State.iterations());
  State.counters["wall_ms"] = WallMs / Runs;
  State.counters["cpu_ms"] = ProcessorMs / Runs;
  if (Targets) {
    const bool Within = WallMs / Runs <= WallTargetMs && ProcessorMs / Runs <= ProcessorTargetMs;
    State.SetLabel(Within ? "within targets (wall <= 50 ms, cpu <= 15 ms)"
                          : "OVER TARGET (wall <= 50 ms, cpu <= 15 ms)");
  } else {
    State.SetLabel("fsyncs on " + Base + " included");
  }
}

void BM_HeadlessRunInMemory(benchmark::State& State) {
  RunHeadless(State, IsTmpfs("/dev/shm") ? "/dev/shm" : "", true);
}

void BM_HeadlessRunOnDisk(benchmark::State& State) {
  RunHeadless(State, TemporaryFolder(), false);
}

BENCHMARK(BM_HeadlessRunInMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_HeadlessRunOnDisk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
