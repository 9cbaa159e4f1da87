// The automatic drive map of a host with 5,000 mounts (disks, bind mounts, snaps, network
// shares, container overlays and their pseudo file systems, a folder mounted over): the
// mount table read and classed and the letters given, from its text. Target: 20 ms or less.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/host/dosapi/mounts.h"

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

}  // namespace
