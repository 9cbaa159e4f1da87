#!/usr/bin/env bash
# Measures whole runs of kalmex on scratch copies of the sample board, in both ways it runs:
# - with a screen (a pseudo-terminal from script(1)): wall time against the run's 7,600 delay
#   units (4,000 + 3,000 + 24 dissolve passes of 25), processor time against the wall time;
# - without a terminal (setsid, as from cron): the pauses take no time, so wall and processor
#   time against 50 ms and 15 ms, on a board in /dev/shm where fsyncs cost nothing;
# and the peak memory (maximum resident set size) of both.
# Usage: bench/run_measure.sh [kalmex binary] [runs]   (default: the default preset's build, 3)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$top/build/default/src/run/kalmex}
runs=${2:-3}
[ -x "$binary" ] || { echo "run_measure: no kalmex at $binary" >&2; exit 1; }
binary=$(realpath "$binary")
[ -x /usr/bin/time ] || { echo "run_measure: needs /usr/bin/time (package time)" >&2; exit 1; }
command -v script >/dev/null || { echo "run_measure: needs script (package bsdutils)" >&2; exit 1; }

memory=/dev/shm
[ -d "$memory" ] && [ -w "$memory" ] || memory=${TMPDIR:-/tmp}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kalmex-measure.XXXXXX")
boards=$(mktemp -d "$memory/kalmex-measure.XXXXXX")
trap 'rm -rf "$scratch" "$boards"' EXIT

# 7,600 units of 1/44 of a BIOS tick (65,536 / 1,193,182 s).
expected=$(awk 'BEGIN { printf "%.4f", 7600 / 44 * 65536 / 1193182 }')
echo "kalmex: $binary"
echo "with a screen: expected wall time $expected s; without one: boards in $memory"
printf '%-10s %4s %10s %10s %10s %8s %10s\n' mode run wall_s user_s system_s cpu_% peak_KiB
failed=0
for mode in screen headless; do
  for run in $(seq 1 "$runs"); do
    board=$boards/$mode$run
    times=$scratch/time-$mode$run
    cp -R "$top/examples/board" "$board"
    export KALMEX_DRIVES="C=$board,geometry=512:64:65535:1000" GTPATH=GT
    if [ "$mode" = screen ]; then
      # /usr/bin/time inside the terminal, so that script's own copying is not counted.
      (cd "$board" && TERM=xterm-256color script -qec \
         "/usr/bin/time -f '%e %U %S %M' -o '$times' '$binary'" /dev/null \
         </dev/null >/dev/null 2>"$scratch/err-$mode$run") || {
        echo "$mode run $run failed: $(cat "$scratch/err-$mode$run")" >&2; exit 1; }
    else
      (cd "$board" && /usr/bin/time -f '%e %U %S %M' -o "$times" \
         setsid "$binary" </dev/null >"$scratch/out$run" 2>"$scratch/err-$mode$run") || {
        echo "$mode run $run failed: $(cat "$scratch/err-$mode$run")" >&2; exit 1; }
      [ ! -s "$scratch/out$run" ] || { echo "run $run wrote to standard output" >&2; failed=1; }
    fi
    read -r wall user system peak <"$times"
    line=$(awk -v m="$mode" -v w="$wall" -v u="$user" -v s="$system" -v p="$peak" \
               -v e="$expected" -v r="$run" 'BEGIN {
      printf "%-10s %4s %10.2f %10.2f %10.2f %8.2f %10d", m, r, w, u, s, (w > 0 ? (u + s) / w * 100 : 0), p
      if (m == "screen") {
        off = (w - e) / e * 100
        bad = (off > 2 || off < -2) ? sprintf(" FAIL: wall off by %.2f%%", off) : ""
        bad = bad (((u + s) / w * 100 >= 2) ? " FAIL: cpu over 2%" : "")
      } else {
        bad = (w > 0.05) ? " FAIL: wall over 50 ms" : ""
        bad = bad ((u + s > 0.015) ? " FAIL: cpu over 15 ms" : "")
      }
      bad = bad ((p >= 16384) ? " FAIL: memory over 16 MB" : "")
      print bad }')
    echo "$line"
    case $line in *FAIL*) failed=1 ;; esac
  done
done
targets="with a screen wall within 2% and cpu under 2%; without one wall under 50 ms and cpu under 15 ms; memory under 16 MB"
if [ "$failed" -ne 0 ]; then
  echo "run_measure: a figure is outside its target ($targets)"
  exit 1
fi
echo "run_measure: every run within its targets ($targets)"
