#!/usr/bin/env bash
# Runs TIMING.COM in DOSBox at every speed and with both CPU cores that it offers for it:
# cycles=3000, 20000 and max, core=normal and dynamic. TIMING.COM waits the pauses of a
# posting run (7,600 delay units: 4,000, 3,000 and 24 of 25 before the dissolve passes, which
# it draws too) and writes the BIOS ticks they took, counted from the start of a tick, and
# those of the two long pauses alone. Each
# must come within 1 % of the nominal 7,600 / 44 = 172.7 ticks; a count of T ticks stands for
# T + 0.5, the middle of the time it may mean.
#
# Usage: tests/platform/realmode/timing.sh DOS-BUILD
#   DOS-BUILD: the build folder of the dos preset (src/platform/realmode/TIMING.COM)
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 DOS-BUILD" >&2
  exit 64
fi
timing_com=$(realpath "$1/src/platform/realmode/TIMING.COM")
work=$(mktemp -d "${TMPDIR:-/tmp}/kalmex-timing.XXXXXX")
trap '[ "${failures:-1}" -eq 0 ] && rm -rf "$work"' EXIT
export LC_ALL=C
# shellcheck source=dosbox.sh
. "$(dirname "$0")/dosbox.sh"

# One run in DOSBox with the core and cycles given; the ticks end up in $work/$name/C/TIMING.TXT.
run_dos() {
  local name=$1 core=$2 cycles=$3
  mkdir -p "$work/$name/C"
  cp "$timing_com" "$work/$name/C/TIMING.COM"
  {
    dosbox_config_head "$core" "$cycles"
    echo "[autoexec]"
    echo "mount C $work/$name/C"
    echo "C:"
    echo "TIMING.COM"
    echo "exit"
  } >"$work/$name/dosbox.conf"
  run_dosbox "$work/$name/dosbox.conf" "$work/$name/dosbox.log" 120
}

runs=()
for core in normal dynamic; do
  for cycles in 3000 20000 max; do
    runs+=("$core-$cycles")
    run_dos "$core-$cycles" "$core" "$cycles" &
  done
done
wait

failures=0
printf '%-16s %8s %9s %8s   %s\n' run ticks nominal off_% "(the two long pauses: ticks of 159.1)"
for name in "${runs[@]}"; do
  read -r ticks pauses _ <"$work/$name/C/TIMING.TXT" 2>/dev/null || true
  ticks=${ticks//[!0-9]/}
  pauses=${pauses//[!0-9]/}
  if [ -z "$ticks" ]; then
    echo "FAIL: $name: TIMING.COM wrote no tick count" >&2
    tail -n 5 "$work/$name/dosbox.log" >&2 || true
    failures=$((failures + 1))
    continue
  fi
  line=$(awk -v t="$ticks" -v p="${pauses:-0}" -v n="$name" 'BEGIN {
    nominal = 7600 / 44; off = (t + 0.5 - nominal) / nominal * 100
    printf "%-16s %8d %9.1f %8.2f   (%d)%s", n, t, nominal, off, p, (off > 1 || off < -1) ? "  FAIL" : "" }')
  echo "$line"
  case $line in *FAIL) failures=$((failures + 1)) ;; esac
done
if [ "$failures" -ne 0 ]; then
  echo "DOSBox timing: $failures run(s) off by more than 1 %; the runs are in $work" >&2
  exit 1
fi
echo "DOSBox timing: every run within 1 % of its nominal length"
