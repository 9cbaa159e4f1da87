// Reading the BBS settings and looking up the recipient on a board whose node list has
// 500,000 lines with the board's own line last, beside grep -m1 finding that line.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bbsconfig/settings.h"
#include "platform/host/process/simulated_pc.h"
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

void BM_LookUpRecipient(benchmark::State& State) {
  RunOnBoard(State, LookUpRecipient, &BbsSettings::RecipientName);
}
BENCHMARK(BM_LookUpRecipient)->Unit(benchmark::kMillisecond);

/// grep -m1 finding the same line in the same file, started without a shell.
void BM_GrepFirstMatch(benchmark::State& State) {
  const std::string Path = Board().NodeListPath;
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  std::string Program = "grep";
  std::string Limit = "-m1";
  std::string Pattern = "^712/123";
  char* Arguments[] = {Program.data(), Limit.data(), Pattern.data(),
                       const_cast<char*>(Path.c_str()), nullptr};
  for (auto _ : State) {
    pid_t Child = 0;
    int Status = 0;
    if (posix_spawnp(&Child, "grep", &Actions, nullptr, Arguments, environ) != 0 ||
        waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
      State.SkipWithError("grep did not find the line");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&Actions);
}
BENCHMARK(BM_GrepFirstMatch)->Unit(benchmark::kMillisecond);

}  // namespace
