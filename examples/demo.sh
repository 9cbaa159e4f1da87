#!/usr/bin/env bash
# Runs kalmex on a scratch copy of the sample board (the repository is never changed), with
# the host's real drives, then shows the message it posted, decoded from code page 437.
# KALMEX names the binary (default: the default preset's build, else the kalmex on PATH, as
# where this script is installed with the documentation); extra words are ignored.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
binary=${KALMEX:-$top/build/default/src/run/kalmex}
if [ -z "${KALMEX:-}" ] && [ ! -x "$binary" ] && command -v kalmex >/dev/null; then
  binary=$(command -v kalmex)
fi
if [ ! -x "$binary" ]; then
  echo "demo: no kalmex at $binary; build it first (cmake --preset default && cmake --build --preset default)" >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kalmex-demo.XXXXXX")
cp -R "$top/examples/board/." "$scratch/"
cd "$scratch"

# GTPATH and the board's SM line are relative: they name folders under the one kalmex runs in.
status=0
GTPATH=GT "$binary" || status=$?
echo "kalmex ended with exit status $status; the board copy is in $scratch"
[ "$status" -eq 0 ] || exit "$status"

# The newest message file holds the new message: from its last start-of-message line on.
area=GT/MSGS/SYSOP
file=$(ls "$area"/GTMSGS/*.MES | sort | tail -n 1)
start=$(grep -an $'^\x18SOM' "$file" | tail -n 1 | cut -d: -f1)
echo "Message posted to $area (control record $(( $(stat -c %s "$area/MESSAGE.CTL") / 128 )) of MESSAGE.CTL), text in ${file#"$area"/}:"
echo
tail -n +"$((start + 1))" "$file" | tr -d '\r' | iconv -f CP437 -t UTF-8
