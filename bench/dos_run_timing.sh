#!/usr/bin/env bash
# The whole posting run of KALMEX.COM in DOSBox, timed by the BIOS tick count beside its
# pauses (7,600 delay units, 172.7 ticks): KALMEXTM.COM (KALMEX.COM with a timed start,
# built by the dos preset) on the fixture board of tests/platform/realmode, at cycles=3000,
# 20000 and max with the normal core, each RUNS times (default 3). Prints per speed the
# run's ticks and how far they are from the pauses, the ticks of its phases, those inside
# its DOS calls and its video BIOS calls, and the machine's speed before and after the run
# (rounds of a short loop in a tick).
#
# Usage: bench/dos_run_timing.sh DOS-BUILD [RUNS]
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 DOS-BUILD [RUNS]" >&2
  exit 64
fi
com=$(realpath "$1/src/platform/realmode/KALMEXTM.COM")
runs=${2:-3}
realmode=$(cd "$(dirname "$0")/../tests/platform/realmode" && pwd)
board=$realmode/board
# shellcheck source=../tests/platform/realmode/dosbox.sh
. "$realmode/dosbox.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/kalmex-runtime.XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
export LC_ALL=C

# One run at the cycles given, in a folder of its own; RUNTIME.TXT ends up in it.
run_dos() {
  local folder=$1 cycles=$2
  mkdir -p "$folder/C" "$folder/E"
  cp -R "$board/GT" "$folder/C/GT"
  cp "$com" "$folder/C/RUN.COM"
  {
    dosbox_config_head normal "$cycles"
    echo "[autoexec]"
    echo "mount C $folder/C -size 512,64,65535,1000"
    echo "mount E $folder/E -t cdrom"
    echo "C:"
    echo "CD \\"
    echo "SET GTPATH=C:\\GT"
    echo "RUN.COM"
    echo "exit"
  } >"$folder/dosbox.conf"
  run_dosbox "$folder/dosbox.conf" "$folder/dosbox.log" 120
}

for cycles in 3000 20000 max; do
  for run in $(seq "$runs"); do
    run_dos "$work/$cycles-$run" "$cycles" &
  done
done
wait

# Phases by the DOS calls that end them: the settings (up to the second get-date call, which
# opens the report), the progress screen (up to that call), the survey, report and posting
# (up to the first delete, of the posting's journal), the message screen with its 90.9
# ticks of pause (up to the delete of the report), and the closing screen with its 81.8.
printf '%-8s %5s %7s %7s %8s %8s %8s %9s %9s %8s %8s %9s\n' cycles runs ticks off_% \
  settings progress posting message closing int21h int10h speed
for cycles in 3000 20000 max; do
  cat "$work/$cycles"-*/C/RUNTIME.TXT 2>/dev/null | tr -d '\r' | awk -v c="$cycles" '
    NF == 5 { runs++; total += $1; dos += $2; video += $3; last = $1; next }
    $1 == "S" { before += $2; after += $3; next }
    $1 == "T" {
      dates = 0; deletes = 0; first_delete = -1; last_delete = -1; settings = -1
      for (i = 2; i <= NF; i++) {
        split($i, call, "@")
        if (call[1] == 42 && ++dates == 2) { progress_end = call[2]; settings_end = previous }
        if (call[1] == 65) { if (first_delete < 0) first_delete = call[2]; last_delete = call[2] }
        previous = call[2]
      }
      s_settings += settings_end; s_progress += progress_end - settings_end
      s_posting += first_delete - progress_end; s_message += last_delete - first_delete
      s_closing += last - last_delete
    }
    END {
      if (runs == 0) { printf "%-8s no run wrote RUNTIME.TXT\n", c; exit }
      nominal = 7600 / 44; mean = total / runs
      printf "%-8s %5d %7.1f %7.2f %8.1f %8.1f %8.1f %9.1f %9.1f %8.1f %8.1f %4d/%-4d\n", c, runs,
             mean + 0.5, (mean + 0.5 - nominal) / nominal * 100, s_settings / runs,
             s_progress / runs, s_posting / runs, s_message / runs, s_closing / runs,
             dos / runs, video / runs, before / runs, after / runs
    }'
done
