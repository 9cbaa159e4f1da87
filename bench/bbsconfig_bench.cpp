// Reading the BBS settings and looking up the recipient on a board whose node list has
// 500,000 lines with the board's own line last, beside LC_ALL=C grep -m1 -F finding that
// line in the same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bbsconfig/settings.h"
#include "platform/host/testing/simulated_pc.h"
#include "ratio.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

constexpr int NodeListLines = 500000;

/// The board: C:\GT with the four files, the node list's match on its last line.
struct LargeBoard {
  test_support::TempDir Disk;
  std::string NodeListPath;

  LargeBoard() {
    Disk.WriteFile("GT/GT.CNF", "SM C:\\GT\\MSGS\r\n");
    Disk.WriteFile("GT/SCHEDULE.BBS", "NET=712\r\nNODE=123\r\n");
    Disk.WriteFile("GT/SYSOP.BBS", "SYSOPNAME=Joe\r\n");
    std::string NodeList;
    NodeList.reserve(static_cast<size_t>(NodeListLines) * 82);
    char Line[96];
    for (int Index = 0; Index < NodeListLines - 1; ++Index) {
      std::snprintf(Line, sizeof Line,
                    "%03d/%03d  Hub %-12d East_Leigh      Board number %-8d Sysop %-12d\r\n",
                    Index / 1000 % 700, Index % 1000, Index, Index, Index);
      NodeList += Line;
    }
    NodeList += "712/123  Hub 0            East_Leigh      Joe's Place +*       Joe Bloggs\r\n";
    NodeListPath = Disk.WriteFile("GT/NODELIST.BBS", NodeList);
  }

  host::SimulatedPcOptions Machine() const {
    host::SimulatedPcOptions Options;
    Options.Drives.push_back(host::DriveMapping{'C', Disk.Path(), host::DriveKind::FixedDisk, {}});
    Options.CurrentDir = Disk.Path();
    return Options;
  }
};

const LargeBoard& Board() {
  static const auto Shared = std::make_unique<LargeBoard>();
  return *Shared;
}

BbsSettings BoardSettings() {
  BbsSettings Settings;
  Assign(Settings.HomeDir, View("C:\\GT"));
  return Settings;
}

/// Runs Step over and over on the board; Result must come out filled.
void RunOnBoard(benchmark::State& State, void (*Step)(BbsSettings&),
                SettingText BbsSettings::*Result) {
  host::SimulatedPc Pc(Board().Machine());
  BbsSettings Settings = BoardSettings();
  for (auto _ : State) {
    Step(Settings);
    benchmark::DoNotOptimize((Settings.*Result).Length);
  }
  if ((Settings.*Result).Length == 0) {
    State.SkipWithError("the board's line was not found");
  }
}

void BM_ReadBbsSettings(benchmark::State& State) {
  RunOnBoard(State, ReadBbsSettings, &BbsSettings::SysopName);
}
BENCHMARK(BM_ReadBbsSettings)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

/// LC_ALL=C grep -m1 -F finding the board's line in the node list, started without a shell;
/// false when it did not find it.
bool GrepFirstMatch(const std::string& Path) {
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  std::string Program = "grep";
  std::string Limit = "-m1";
  std::string Fixed = "-F";
  std::string Pattern = "712/123";
  char* Arguments[] = {
      Program.data(), Limit.data(), Fixed.data(), Pattern.data(), const_cast<char*>(Path.c_str()),
      nullptr};
  std::string Locale = "LC_ALL=C";
  char* Environment[] = {Locale.data(), nullptr};
  pid_t Child = 0;
  int Status = 0;
  const bool Found = posix_spawnp(&Child, "grep", &Actions, nullptr, Arguments, Environment) == 0 &&
                     waitpid(Child, &Status, 0) == Child && WIFEXITED(Status) &&
                     WEXITSTATUS(Status) == 0;
  posix_spawn_file_actions_destroy(&Actions);
  return Found;
}

/// The recipient's look-up through the node list and grep's search of the same file, taken
/// in turns.
void BM_LookUpRecipientBesideGrep(benchmark::State& State) {
  host::SimulatedPc Pc(Board().Machine());
  BbsSettings Settings = BoardSettings();
  double LookUp = 0;
  double Grep = 0;
  for (auto _ : State) {
    auto Start = Clock::now();
    LookUpRecipient(Settings);
    LookUp += MillisecondsSince(Start);
    Start = Clock::now();
    if (!GrepFirstMatch(Board().NodeListPath)) {
      State.SkipWithError("grep did not find the line");
      return;
    }
    Grep += MillisecondsSince(Start);
  }
  if (Settings.RecipientName.Length == 0) {
    State.SkipWithError("the board's line was not found");
  }
  const auto Runs = static_cast<double>(State.iterations());
  bench::ReportRatio(State, "look_up_ms", LookUp / Runs, "grep_ms", Grep / Runs);
}
BENCHMARK(BM_LookUpRecipientBesideGrep)->Unit(benchmark::kMillisecond);

}  // namespace
