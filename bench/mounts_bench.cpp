// The automatic drive map of a host with 5,000 mounts (disks, bind mounts, snaps, network
// shares, container overlays and their pseudo file systems, a folder mounted over): the
// mount table read and classed and the letters given, from its text. Target: 20 ms or less.
//
// And what 5,000 mounts cost a whole headless run of the binary: in a mount namespace of its
// own (root only), the run's wall time (the least of 15 runs) before and after 2,500 tmpfs
// mounts and 2,500 bind mounts of one folder on a disk are added, against the kernel's own
// cost of reading the mount table once (the least of 21 reads). Target: the mounts add at
// most 1.5 times that read, plus 2 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/dosapi/mounts.h"
#include "process.h"

namespace {

constexpr int Mounts = 5000;

std::string LargeMountTable() {
  std::string Text = "1 0 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
  char Line[160];
  for (int Index = 2; Index <= Mounts; ++Index) {
    switch (Index % 8) {
      case 0:
        std::snprintf(Line, sizeof Line, "%d 1 8:%d / /srv/disk%d rw - ext4 /dev/sd%d rw\n", Index,
                      Index, Index, Index);
        break;
      case 1:
        std::snprintf(Line, sizeof Line,
                      "%d 1 8:1 /var/lib/x%d /srv/bind%d rw - ext4 /dev/sda1 rw\n", Index, Index,
                      Index);
        break;
      case 2:
        std::snprintf(Line, sizeof Line,
                      "%d 1 7:%d / /snap/app%d/1 ro,nodev - squashfs /dev/loop%d ro\n", Index,
                      Index, Index, Index);
        break;
      case 3:
        std::snprintf(Line, sizeof Line, "%d 1 0:%d / /net/share%d rw - nfs4 nas%d:/e rw\n", Index,
                      Index, Index, Index % 997);
        break;
      case 4:
        std::snprintf(Line, sizeof Line,
                      "%d 1 0:%d / /var/lib/docker/overlay2/%d/merged rw - overlay overlay rw\n",
                      Index, Index, Index);
        break;
      case 5:
        std::snprintf(Line, sizeof Line, "%d 1 0:%d / /run/user/%d rw - tmpfs tmpfs rw\n", Index,
                      Index, Index);
        break;
      case 6:
        std::snprintf(Line, sizeof Line, "%d 1 0:%d / /sys/fs/cgroup/c%d rw - cgroup2 cgroup2 rw\n",
                      Index, Index, Index);
        break;
      default:  // the disk seven mounts before, mounted over
        std::snprintf(Line, sizeof Line, "%d %d 0:%d / /srv/disk%d rw - xfs /dev/md%d rw\n", Index,
                      Index - 1, Index, Index - 7, Index);
        break;
    }
    Text += Line;
  }
  return Text;
}

void BM_DriveMapOf5000Mounts(benchmark::State& State) {
  const std::string Text = LargeMountTable();
  std::size_t Lettered = 0;
  for (auto _ : State) {
    const std::vector<host::MountRecord> Records = host::ParseMountInfo(Text);
    const host::DriveMap Map = host::MapDrives(
        Records, {}, {}, true, [](const std::string&) { return host::MountProbe{}; },
        host::DriveAnswerDeadline);
    Lettered = Map.Drives.size();
    benchmark::DoNotOptimize(Map);
  }
  State.counters["mounts"] = Mounts;
  State.counters["letters"] = static_cast<double>(Lettered);
}
BENCHMARK(BM_DriveMapOf5000Mounts)->Unit(benchmark::kMillisecond);

namespace fs = std::filesystem;

constexpr int AddedMounts = 5000;
constexpr int RunsEach = 15;
constexpr double ReadFactor = 1.5;
constexpr double SlackMs = 2;

using Millis = std::chrono::duration<double, std::milli>;

// The least of the times: on a shared machine, the one least disturbed by other work.
double Least(const std::vector<double>& Values) {
  return Values.empty() ? 0 : *std::min_element(Values.begin(), Values.end());
}

// The kernel's cost of one read of this process's mount table, whole.
double MountTableReadMs() {
  std::vector<double> Times;
  std::vector<char> Buffer(1 << 16);
  for (int Round = 0; Round < 21; ++Round) {
    const auto Start = std::chrono::steady_clock::now();
    const int Table = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    while (read(Table, Buffer.data(), Buffer.size()) > 0) {
    }
    close(Table);
    Times.push_back(Millis(std::chrono::steady_clock::now() - Start).count());
  }
  return Least(Times);
}

// The least wall time of headless runs with the automatic drive map, each on a fresh copy
// of the sample board in Scratch; a negative time when a run failed.
double RunsMs(const std::string& Scratch) {
  std::vector<double> Times;
  for (int Run = 0; Run < RunsEach; ++Run) {
    const std::string Board = Scratch + "/board";
    std::error_code Ignored;
    fs::remove_all(Board, Ignored);
    fs::copy(fs::path(KALMEX_SOURCE_DIR) / "examples" / "board", Board,
             fs::copy_options::recursive);
    const auto Start = std::chrono::steady_clock::now();
    const run_test::ProcessResult Result = run_test::RunWithoutTerminal(
        {KALMEX_BINARY}, {"PATH=/usr/bin:/bin", "TERM=xterm", "GTPATH=GT"}, Board);
    Times.push_back(Millis(std::chrono::steady_clock::now() - Start).count());
    if (Result.ExitStatus != 0) {
      std::fprintf(stderr, "mounts bench: the run failed: %s", Result.Errors.c_str());
      return -1;
    }
  }
  return Least(Times);
}

// In a child in a mount namespace of its own: the runs before and after the mounts are
// added, and the read of the table with them; "before after read" on Report. The mounts go
// with the namespace when the child ends.
int MeasureInNamespace(const std::string& OnDisk, const std::string& InMemory, int Report) {
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return 2;
  }
  const double Before = RunsMs(InMemory);
  const std::string Source = OnDisk + "/folder";
  for (int Index = 0; Index < AddedMounts; ++Index) {
    const std::string Point = OnDisk + "/m" + std::to_string(Index);
    const bool Bind = Index % 2 == 1;
    if (mount(Bind ? Source.c_str() : "tmpfs", Point.c_str(), Bind ? nullptr : "tmpfs",
              Bind ? MS_BIND : 0, Bind ? nullptr : "size=16k") != 0) {
      return 3;
    }
  }
  const double After = RunsMs(InMemory);
  const double Read = MountTableReadMs();
  const std::string Line =
      std::to_string(Before) + " " + std::to_string(After) + " " + std::to_string(Read) + "\n";
  return write(Report, Line.data(), Line.size()) == static_cast<ssize_t>(Line.size()) &&
                 Before >= 0 && After >= 0
             ? 0
             : 4;
}

void BM_WholeRunWith5000AddedMounts(benchmark::State& State) {
  if (geteuid() != 0) {
    State.SkipWithError("needs root, for a mount namespace of its own");
    return;
  }
  // The bind mounts' folder on a disk; the boards in memory, where fsyncs cost nothing.
  std::string DiskTemplate = "/var/tmp/kalmex-mounts-XXXXXX";
  std::string MemoryTemplate =
      (fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") + std::string("/kalmex-mounts-XXXXXX");
  if (mkdtemp(DiskTemplate.data()) == nullptr || mkdtemp(MemoryTemplate.data()) == nullptr) {
    State.SkipWithError("cannot make the scratch folders");
    return;
  }
  fs::create_directory(DiskTemplate + "/folder");
  for (int Index = 0; Index < AddedMounts; ++Index) {
    fs::create_directory(DiskTemplate + "/m" + std::to_string(Index));
  }
  double Before = 0;
  double After = 0;
  double Read = 0;
  int Status = -1;
  for (auto _ : State) {
    int Ends[2];
    if (pipe2(Ends, O_CLOEXEC) != 0) {
      break;
    }
    const pid_t Child = fork();
    if (Child == 0) {
      close(Ends[0]);
      _exit(MeasureInNamespace(DiskTemplate, MemoryTemplate, Ends[1]));
    }
    close(Ends[1]);
    char Text[128] = {};
    const ssize_t Got = Child > 0 ? read(Ends[0], Text, sizeof Text - 1) : -1;
    close(Ends[0]);
    if (Child > 0) {
      waitpid(Child, &Status, 0);
    }
    if (Got <= 0 || std::sscanf(Text, "%lf %lf %lf", &Before, &After, &Read) != 3) {
      Status = -1;
    }
  }
  std::error_code Ignored;
  fs::remove_all(DiskTemplate, Ignored);
  fs::remove_all(MemoryTemplate, Ignored);
  if (Status != 0) {
    State.SkipWithError("the measure in a mount namespace failed (unshare, mount or a run)");
    return;
  }
  const double Added = After - Before;
  const double Limit = ReadFactor * Read + SlackMs;
  State.counters["run_ms"] = Before;
  State.counters["run_5000_ms"] = After;
  State.counters["added_ms"] = Added;
  State.counters["table_read_ms"] = Read;
  State.counters["limit_ms"] = Limit;
  State.SetLabel(Added <= Limit ? "within target (added <= 1.5 x table read + 2 ms)"
                                : "OVER TARGET (added <= 1.5 x table read + 2 ms)");
  std::printf(
      "5,000 added mounts: the run takes %.2f ms more (%.2f ms -> %.2f ms); reference: "
      "1.5 x %.2f ms (one read of the table) + 2 ms = %.2f ms\n",
      Added, Before, After, Read, Limit);
}
BENCHMARK(BM_WholeRunWith5000AddedMounts)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
