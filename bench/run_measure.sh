#!/usr/bin/env bash
# Measures whole runs of kalmex on a scratch copy of the sample board, without a terminal:
# wall time against the run's 7,600 delay units (4,000 + 3,000 + 24 dissolve passes of 25),
# processor time against the wall time, and peak memory (maximum resident set size).
# Usage: bench/run_measure.sh [kalmex binary] [runs]   (default: the default preset's build, 3)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$top/build/default/src/run/kalmex}
runs=${2:-3}
[ -x "$binary" ] || { echo "run_measure: no kalmex at $binary" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "run_measure: needs /usr/bin/time (package time)" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kalmex-measure.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# 7,600 units of 1/44 of a BIOS tick (65,536 / 1,193,182 s).
expected=$(awk 'BEGIN { printf "%.4f", 7600 / 44 * 65536 / 1193182 }')
echo "kalmex: $binary"
echo "expected wall time: $expected s"
printf '%-4s %10s %10s %10s %8s %10s\n' run wall_s user_s system_s cpu_% peak_KiB
failed=0
for run in $(seq 1 "$runs"); do
  board=$scratch/board$run
  cp -R "$top/examples/board" "$board"
  # setsid: a new session with no controlling terminal, as from cron.
  (cd "$board" && KALMEX_DRIVES="C=$board,geometry=512:64:65535:1000" GTPATH=GT \
     /usr/bin/time -f '%e %U %S %M' -o "$scratch/time$run" \
     setsid "$binary" </dev/null >"$scratch/out$run" 2>"$scratch/err$run") || {
    echo "run $run failed: $(cat "$scratch/err$run")" >&2; exit 1; }
  [ ! -s "$scratch/out$run" ] || { echo "run $run wrote to standard output" >&2; failed=1; }
  read -r wall user system peak <"$scratch/time$run"
  line=$(awk -v w="$wall" -v u="$user" -v s="$system" -v p="$peak" -v e="$expected" -v r="$run" 'BEGIN {
    cpu = (u + s) / w * 100; off = (w - e) / e * 100
    printf "%-4s %10.2f %10.2f %10.2f %8.2f %10d", r, w, u, s, cpu, p
    bad = (off > 2 || off < -2) ? sprintf(" FAIL: wall off by %.2f%%", off) : ""
    bad = bad ((cpu >= 2) ? " FAIL: cpu over 2%" : "") ((p >= 16384) ? " FAIL: memory over 16 MB" : "")
    print bad }')
  echo "$line"
  case $line in *FAIL*) failed=1 ;; esac
done
if [ "$failed" -ne 0 ]; then
  echo "run_measure: a figure is outside its target (wall within 2%, cpu under 2%, memory under 16 MB)"
  exit 1
fi
echo "run_measure: every run within its targets (wall within 2%, cpu under 2%, memory under 16 MB)"
