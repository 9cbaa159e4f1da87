#!/usr/bin/env bash
# The systemd units and the cron example that `cmake --install` puts in place name the program
# where that install put it, for two prefixes, and systemd-analyze accepts the units (where it
# is there: without it the test is skipped, status 77).
# Usage: installed_units.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kalmex-units.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

verified=0
for prefix in "$scratch/usr/local" "$scratch/home/sysop/.local"; do
  cmake --install "$build" --prefix "$prefix" >/dev/null
  examples=$prefix/share/doc/kalmex/examples
  program=$prefix/bin/kalmex
  [ -x "$program" ] || { echo "no $program"; exit 1; }
  grep -qx "ExecStart=$program" "$examples/systemd/kalmex.service" ||
    { echo "kalmex.service does not run $program:"; grep ExecStart "$examples/systemd/kalmex.service"; exit 1; }
  grep -q " $program\$" "$examples/cron/kalmex" ||
    { echo "the cron example does not run $program:"; tail -n 1 "$examples/cron/kalmex"; exit 1; }
  if grep -rq '@KALMEX_' "$examples"; then
    echo "a template placeholder was left in $examples"; exit 1
  fi
  if command -v systemd-analyze >/dev/null; then
    # Unknown keys and values are only warnings there: any output at all fails the check.
    said=$(systemd-analyze verify --man=no "$examples/systemd/kalmex.timer" \
           "$examples/systemd/kalmex.service" 2>&1) || { echo "$said"; exit 1; }
    [ -z "$said" ] || { echo "$said"; exit 1; }
    verified=1
  fi
done
if [ "$verified" -eq 0 ]; then
  echo "no systemd-analyze here: the units were installed but not verified"
  exit 77
fi
echo "the units of both prefixes verified"
