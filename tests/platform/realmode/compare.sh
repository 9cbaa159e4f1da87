#!/usr/bin/env bash
# Runs KALMEX.COM in DOSBox and the host build on copies of the same fixture board, and
# checks that they agree: the new MESSAGE.CTL record and the message text byte for byte,
# with only the fields that carry the date and time checked for their form instead (and the
# host folders of the lines below the table, which only the host build shows); the same
# drive rows, and each drive's line below them; no report file left behind. KALMEX.COM posts the same again from a copy
# of the board whose files end their lines in LF alone. Also the ways a run ends early:
# GTPATH not set (status 1, nothing touched), a home folder that does not exist and an SM
# line cut short by a NUL (status 2, the base untouched). A base that a crashed posting left
# with its journal must be put back and posted to alike by both.
# Then the platform probe, PROBE.COM in DOSBox and kalmex_probe on the host, must give the
# same answers to the questions the program asks of DOS, the BIOS and the timer. Last, the
# posting run of KALMEXST.COM (KALMEX.COM with its stack measured) must leave at least 1 KB
# of KALMEX.COM's stack room unused.
#
# Usage: tests/platform/realmode/compare.sh DOS-BUILD HOST-BUILD
#   DOS-BUILD: the build folder of the dos preset (src/platform/realmode/KALMEX.COM, PROBE.COM,
#              KALMEXST.COM)
#   HOST-BUILD: a host build folder with tests (src/run/kalmex, tests/platform/realmode/kalmex_probe)
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 DOS-BUILD HOST-BUILD" >&2
  exit 64
fi
com=$(realpath "$1/src/platform/realmode/KALMEX.COM")
probe_com=$(realpath "$1/src/platform/realmode/PROBE.COM")
stack_com=$(realpath "$1/src/platform/realmode/KALMEXST.COM")
host=$(realpath "$2/src/run/kalmex")
probe_host=$(realpath "$2/tests/platform/realmode/kalmex_probe")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=dosbox.sh
. "$here/dosbox.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/kalmex-dosbox.XXXXXX")
# The work folder stays for a look when anything failed.
trap '[ "${failures:-1}" -eq 0 ] && rm -rf "$work"' EXIT
export LC_ALL=C

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# What DOSBox reports for its drives, given to the host as the same drive table: C: as
# mounted with -size, the CD-ROM drive E: with DOSBox's fixed CD-ROM figures, and DOSBox's
# own drive Z:, which answers the probe like any other drive.
c_geometry=512:64:65535:1000
e_geometry=2048:1:65535:0
z_geometry=512:127:16513:0

# One 128-byte MESSAGE.CTL record holding only a message number and a sender.
control_record() {
  local number=$1 sender=$2
  printf '\x00'
  printf "\\x$(printf %02x $((number & 255)))\\x$(printf %02x $((number >> 8)))"
  printf '%s' "$sender"
  head -c $((125 - ${#sender})) /dev/zero
}

# A fresh copy of the fixture board in $1: C:\ with the GT home, E:\ and Z:\ empty.
make_board() {
  mkdir -p "$1/C" "$1/E" "$1/Z"
  cp -R "$here/board/GT" "$1/C/GT"
  { control_record 11 "Fixture"; control_record 12 "Fixture"; } >"$1/C/GT/MSGS/MESSAGE.CTL"
}

# The board of make_board as a posting killed part-way leaves it: a third record and half a
# message written, and the journal that puts both back (its fields little-endian: the two
# old lengths, the number, whether the text file existed, the two tails, an FNV-1a sum).
make_hot_board() {
  make_board "$1"
  local area=$1/C/GT/MSGS
  perl -e '
    my ($control, $text) = @ARGV;
    local $/;
    open(my $c, "<:raw", $control) or die; my $records = <$c>;
    open(my $t, "<:raw", $text) or die; my $bytes = <$t>;
    my $from = length($bytes) > 128 ? length($bytes) - 128 : 0;
    my $end = index($bytes, "\x1A", $from);
    my $tail = $end < 0 ? "" : substr($bytes, $end);
    my $number = unpack("v", substr($records, length($records) - 127, 2)) + 1;
    my $journal = pack("VVvCCC", length($records), length($bytes), $number, 1, 0,
                       length($tail)) . $tail;
    my $sum = 2166136261;
    $sum = (($sum ^ $_) * 16777619) & 0xFFFFFFFF for unpack("C*", $journal);
    print $journal, pack("V", $sum);
  ' "$area/MESSAGE.CTL" "$area/GTMSGS/00002.MES" >"$area/MESSAGE.JNL"
  head -c 128 /dev/zero | tr '\0' 'X' >>"$area/MESSAGE.CTL"
  truncate -s -1 "$area/GTMSGS/00002.MES"
  printf '\x18SOM2\r\nhalf a mess' >>"$area/GTMSGS/00002.MES"
}

# Runs a DOS program ($3, default KALMEX.COM) once in DOSBox from C:\ of the board in $1,
# with GTPATH set to $2 (empty: not set); the errorlevel ends up in $1/status.
run_dos() {
  local board=$1 gtpath=$2 program=${3:-$com}
  cp "$program" "$board/C/RUN.COM"
  {
    dosbox_config_head normal auto
    echo "[autoexec]"
    echo "mount C $board/C -size ${c_geometry//:/,}"
    echo "mount E $board/E -t cdrom"
    echo "C:"
    echo "CD \\"
    if [ -n "$gtpath" ]; then
      echo "SET GTPATH=$gtpath"
    fi
    echo "RUN.COM"
    # DOSBox opens a line's redirection even when its IF is false: one file per level.
    for level in 0 1 2 3 4; do
      echo "IF ERRORLEVEL $level ECHO $level >C:\\LEVEL$level.TXT"
    done
    echo "exit"
  } >"$board/dosbox.conf"
  run_dosbox "$board/dosbox.conf" "$board/dosbox.log" 60
  rm -f "$board/C/RUN.COM"
  # The errorlevel is the highest level whose file got the ECHO.
  echo "none" >"$board/status"
  for level in 0 1 2 3 4; do
    if grep -q "$level" "$board/C/LEVEL$level.TXT" 2>/dev/null; then
      echo "$level" >"$board/status"
    fi
    rm -f "$board/C/LEVEL$level.TXT"
  done
}

# Runs the host build ($3, default kalmex) once on the board in $1, from its C folder, with
# the same drives.
# run_host BOARD GTPATH [PROGRAM [terminal]]: with "terminal", on a pseudo-terminal (script),
# where the host shows its screen and its pauses take their time, as on DOS.
run_host() {
  local board=$1 gtpath=$2 program=${3:-$host} terminal=${4:-} status=0
  local drives="C=$board/C,geometry=$c_geometry;E=$board/E,cdrom,geometry=$e_geometry"
  drives+=";Z=$board/Z,geometry=$z_geometry"
  if [ -n "$terminal" ]; then
    (cd "$board/C" && GTPATH=$gtpath KALMEX_DRIVES=$drives TERM=xterm \
       timeout -k 5 60 script -qec "$(printf '%q' "$program")" /dev/null) \
      </dev/null >"$board/stdout" 2>"$board/stderr" || status=$?
  elif [ -n "$gtpath" ]; then
    (cd "$board/C" && GTPATH=$gtpath KALMEX_DRIVES=$drives timeout -k 5 60 "$program") \
      </dev/null >"$board/stdout" 2>"$board/stderr" || status=$?
  else
    (cd "$board/C" && env -u GTPATH KALMEX_DRIVES="$drives" timeout -k 5 60 "$program") \
      </dev/null >"$board/stdout" 2>"$board/stderr" || status=$?
  fi
  echo "$status" >"$board/status"
}

# The runs on each side, all at once: each pauses for some seconds of its own.
for side in dos host; do
  for case in posted unset missing nulsm probe; do
    make_board "$work/$side-$case"
  done
  printf 'SM C:\\GT\\MSGS\\MESSAGE.CTL\0\r\n' >"$work/$side-nulsm/C/GT/GT.CNF"
  make_hot_board "$work/$side-hot"
done
make_board "$work/dos-stack"
make_board "$work/dos-lf"
for file in "$work/dos-lf/C/GT/"*.*; do
  sed -i 's/\r$//' "$file"
done
run_dos "$work/dos-stack" 'C:\GT' "$stack_com" &
run_dos "$work/dos-probe" 'C:\PROBE' "$probe_com" &
# The probe times pauses against the timer's ticks: on the host it needs a screen for that.
run_host "$work/host-probe" 'C:\PROBE' "$probe_host" terminal &
run_dos "$work/dos-posted" 'C:\GT' &
run_dos "$work/dos-lf" 'C:\GT' &
run_dos "$work/dos-unset" '' &
run_dos "$work/dos-missing" 'C:\NOGT' &
run_dos "$work/dos-nulsm" 'C:\GT' &
run_dos "$work/dos-hot" 'C:\GT' &
run_host "$work/host-posted" 'C:\GT' &
run_host "$work/host-unset" '' &
run_host "$work/host-missing" 'C:\NOGT' &
run_host "$work/host-nulsm" 'C:\GT' &
run_host "$work/host-hot" 'C:\GT' &
wait

# --- the platform probe ---
for side in dos host; do
  got=$(cat "$work/$side-probe/status")
  [ "$got" = 0 ] || fail "$side probe: status $got, expected 0"
done
if ! diff -u --label DOSBox --label host <(tr -d '\r' <"$work/dos-probe/C/PROBE.TXT" 2>/dev/null) \
  <(tr -d '\r' <"$work/host-probe/C/PROBE.TXT" 2>/dev/null) >"$work/probe.diff"; then
  fail "the platform probe answers differently on DOSBox and on the host:"
  cat "$work/probe.diff" >&2
fi
[ -s "$work/dos-probe/C/PROBE.TXT" ] || fail "the DOS probe wrote no answers"

# --- the stack: what the posting run took of the room that KALMEX.COM leaves for it ---
bss_end=$(grep ' __bss_end = \.' "$com.map" | awk '{ print $1 }')
room=$((0xFFFE - 0x$bss_end))
read -r used _ <"$work/dos-stack/C/STACK.TXT" 2>/dev/null || used=
if [ -z "$used" ] || [ "$(cat "$work/dos-stack/status")" != 0 ]; then
  fail "the stack-measuring posting run did not finish"
else
  used=${used//[!0-9]/}
  echo "Stack: the posting run used $used bytes of the $room that KALMEX.COM leaves for it"
  [ $((used + 1024)) -le "$room" ] || fail "stack: $used bytes used, room for $room, less than 1 KB spare"
fi

# --- the two early ends: their statuses, and the boards untouched ---
make_board "$work/pristine"
for case in unset:1 missing:2; do
  name=${case%:*} want=${case#*:}
  for side in dos host; do
    got=$(cat "$work/$side-$name/status")
    [ "$got" = "$want" ] || fail "$side run with GTPATH $name: status $got, expected $want"
    diff -r "$work/pristine/C" "$work/$side-$name/C" >/dev/null ||
      fail "$side run with GTPATH $name changed the board"
  done
done
grep -qxF "kalmex: Path not found: C:\\NOGT\\gt.cnf ($work/host-missing/C/NOGT/gt.cnf)" \
  "$work/host-missing/stderr" ||
  fail "host run with a missing home folder: report on standard error is $(head -c 200 "$work/host-missing/stderr")"
for side in dos host; do
  got=$(cat "$work/$side-nulsm/status")
  [ "$got" = 2 ] || fail "$side run with a NUL in the SM line: status $got, expected 2"
  diff -r "$work/pristine/C/GT/MSGS" "$work/$side-nulsm/C/GT/MSGS" >/dev/null ||
    fail "$side run with a NUL in the SM line changed the message base"
done

# --- the posting ---
dos=$work/dos-posted/C
host_c=$work/host-posted/C
for side in dos host; do
  got=$(cat "$work/$side-posted/status")
  [ "$got" = 0 ] || fail "$side posting run: status $got, expected 0"
done
for board in "$dos" "$host_c"; do
  [ ! -e "$board/kalmex.rpt" ] && [ ! -e "$board/KALMEX.RPT" ] ||
    fail "report file left in ${board#"$work"/}"
done

# The control record's date, time and weekday fields: checked for their form, then blanked.
# Date: mm-dd-yy with a blank for a leading zero, then NUL; time: hh:mm with the hour 1-24
# and a blank for a leading zero, then NUL; weekday: 01h to 07h. (Blanks show as _, NUL as @.)
field_text() {
  dd if="$1" bs=1 skip="$2" count="$3" 2>/dev/null | tr '\000 ' '@_'
}
masked_control() {
  local file=$1 out=$2 at date time weekday
  cp "$file" "$out"
  at=$((($(stat -c %s "$file") / 128 - 1) * 128))
  date=$(field_text "$file" $((at + 96)) 9)
  time=$(field_text "$file" $((at + 107)) 6)
  weekday=$(dd if="$file" bs=1 skip=$((at + 113)) count=1 2>/dev/null | od -An -tu1 | tr -d ' ')
  [[ $date =~ ^(_[1-9]|1[0-2])-[0-3][0-9]-[0-9][0-9]@$ ]] || fail "control record date field: $date"
  [[ $time =~ ^(_[1-9]|1[0-9]|2[0-4]):[0-5][0-9]@$ ]] || fail "control record time field: $time"
  [[ $weekday =~ ^[1-7]$ ]] || fail "control record weekday: $weekday"
  for field in 96:9 107:6 113:1; do
    head -c "${field#*:}" /dev/zero |
      dd of="$out" bs=1 seek=$((at + ${field%:*})) conv=notrunc 2>/dev/null
  done
}
masked_control "$dos/GT/MSGS/MESSAGE.CTL" "$work/dos.ctl"
masked_control "$host_c/GT/MSGS/MESSAGE.CTL" "$work/host.ctl"
[ "$(stat -c %s "$work/dos.ctl")" = 384 ] || fail "DOS run: MESSAGE.CTL is not three records long"
cmp "$work/dos.ctl" "$work/host.ctl" || fail "MESSAGE.CTL differs beyond the date and time fields"

# The message text: the report's title line carries the time and the long date, the footer
# the year. Both are checked for their form and replaced by a placeholder.
cr=$'\r'
title="^ *HardDisk\(s\) Usuage Report at [0-2][0-9]:[0-5][0-9][ap]m on [A-Z][a-z]+day, [1-3]?[0-9](st|nd|rd|th) [A-Z][a-z]+ (19[89][0-9]|20[0-9][0-9]) *$cr\$"
masked_text() {
  local file=$1 out=$2
  [ "$(grep -acE "$title" "$file")" = 1 ] || fail "${file#"$work"/}: no single title line of the right form"
  grep -aE "$title" "$file" | awk '{ if (length($0) != 79) exit 1 }' ||
    fail "${file#"$work"/}: title line is not 78 characters long"
  [ "$(grep -acE '^ Usage Report Generated By KALMEX v1\.05.*(19|20)[0-9][0-9]' "$file")" = 1 ] ||
    fail "${file#"$work"/}: no single footer line with a year"
  # The lines below the table name each drive's host folder on the host build alone: the
  # part between the letter and the percentage is dropped.
  sed -E -e "s/$title/(title)$cr/" \
    -e '/^ Usage Report Generated By/s/(19|20)[0-9][0-9]/(year)/g' \
    -e 's/^ ([C-Z]):.* ([0-9]+% used.*)$/ \1: \2/' "$file" >"$out"
}
message=GT/MSGS/GTMSGS/00002.MES
masked_text "$dos/$message" "$work/dos.mes"
masked_text "$host_c/$message" "$work/host.mes"
cmp "$work/dos.mes" "$work/host.mes" || fail "the message text differs beyond the date and year"

# The base a crash left: put back from the journal, then posted to as the pristine one.
for side in dos host; do
  hot=$work/$side-hot/C
  got=$(cat "$work/$side-hot/status")
  [ "$got" = 0 ] || fail "$side run on a base with a journal: status $got, expected 0"
  [ ! -e "$hot/GT/MSGS/MESSAGE.JNL" ] || fail "$side run on a base with a journal left it"
  masked_control "$hot/GT/MSGS/MESSAGE.CTL" "$work/$side-hot.ctl"
  cmp "$work/$side-hot.ctl" "$work/host.ctl" || fail "$side run on a base with a journal: MESSAGE.CTL"
  masked_text "$hot/$message" "$work/$side-hot.mes"
  cmp "$work/$side-hot.mes" "$work/host.mes" || fail "$side run on a base with a journal: the text"
done
grep -qxF "kalmex: Unfinished posting undone: C:\\GT\\MSGS\\MESSAGE.JNL ($work/host-hot/C/GT/MSGS/MESSAGE.JNL)" \
  "$work/host-hot/stderr" ||
  fail "host run on a base with a journal: standard error is $(head -c 200 "$work/host-hot/stderr")"
cmp -n "$(($(stat -c %s "$here/board/$message") - 1))" "$here/board/$message" "$dos/$message" ||
  fail "DOS run changed the messages that were already in $message"

# The board with LF line ends: the same posting as the host's from the CR LF board.
got=$(cat "$work/dos-lf/status")
[ "$got" = 0 ] || fail "DOS posting run on the LF board: status $got, expected 0"
masked_control "$work/dos-lf/C/GT/MSGS/MESSAGE.CTL" "$work/dos-lf.ctl"
cmp "$work/dos-lf.ctl" "$work/host.ctl" || fail "LF board: MESSAGE.CTL differs beyond the date and time"
masked_text "$work/dos-lf/C/$message" "$work/dos-lf.mes"
cmp "$work/dos-lf.mes" "$work/host.mes" || fail "LF board: the message text differs beyond the date and year"

# The drive rows, shown in the log; the C: and E: rows must be there and labelled.
rows=$(grep -a ': \(HDDSK\|CDROM\)' "$dos/$message" | tr -d '\r' | iconv -f CP437 -t UTF-8)
echo "Drive rows of the DOS run:"
echo "$rows"
grep -q 'C: HDDSK' <<<"$rows" || fail "no row for drive C"
grep -q 'E: CDROM' <<<"$rows" || fail "no CD-ROM row for drive E"
grep -aq '^ C:  *[0-9]*% used' "$dos/$message" || fail "no line below the table for drive C"

if [ "$failures" -ne 0 ]; then
  echo "DOSBox comparison: $failures failure(s); the runs are in $work; DOSBox logs:" >&2
  for side in posted lf unset missing nulsm hot probe stack; do
    echo "--- $side" >&2
    tail -n 5 "$work/dos-$side/dosbox.log" >&2 || true
  done
  exit 1
fi
echo "DOSBox comparison: KALMEX.COM and the host build agree"
