// The automatic drive map of a host with 5,000 mounts (disks, bind mounts, snaps, network
// shares, container overlays and their pseudo file systems, a folder mounted over): the
// mount table read and classed and the letters given, from its text. Target: 20 ms or less.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/host/dosapi/mounts.h"

namespace {

constexpr int Mounts = 5000;

std::string LargeMountTable() {
  std::string Text = "1 0 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
  for (int Index = 2; Index <= Mounts; ++Index) {
    const std::string Id = std::to_string(Index);
    const std::string Number = std::to_string(Index % 997);
    std::string Line;
    switch (Index % 8) {
      case 0:
        Line = "1 8:" + Id + " / /srv/disk" + Id + " rw - ext4 /dev/sd" + Id + " rw";
        break;
      case 1:
        Line = "1 8:1 /var/lib/x" + Id + " /srv/bind" + Id + " rw - ext4 /dev/sda1 rw";
        break;
      case 2:
        Line = "1 7:" + Id + " / /snap/app" + Id + "/1 ro,nodev - squashfs /dev/loop" + Id + " ro";
        break;
      case 3:
        Line = "1 0:" + Id + " / /net/share" + Id + " rw - nfs4 nas" + Number + ":/e rw";
        break;
      case 4:
        Line =
            "1 0:" + Id + " / /var/lib/docker/overlay2/" + Id + "/merged rw - overlay overlay rw";
        break;
      case 5:
        Line = "1 0:" + Id + " / /run/user/" + Id + " rw - tmpfs tmpfs rw";
        break;
      case 6:
        Line = "1 0:" + Id + " / /sys/fs/cgroup/c" + Id + " rw - cgroup2 cgroup2 rw";
        break;
      default:  // a folder mounted over by the mount before it
        Line = std::to_string(Index - 1) + " 0:" + Id + " / /srv/disk" + std::to_string(Index - 7) +
               " rw - xfs /dev/md" + Id + " rw";
        break;
    }
    Text += Id + " " + Line + "\n";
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
