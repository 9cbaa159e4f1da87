#!/usr/bin/env bash
# Disassembles every object linked into KALMEX.COM (as its linker map lists them) in 16-bit
# mode and says which processor the program needs: it fails on any maths coprocessor (x87)
# instruction and on any instruction a 386 lacks.
# Run as: tools/check-processor.sh BUILD_DIR (the dos preset's build folder).
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
map="$build/src/platform/realmode/KALMEX.COM.map"
[ -f "$map" ] || { echo "no linker map at $map: build the dos preset first" >&2; exit 1; }
objdump=$(command -v objdump || true)
[ -n "$objdump" ] || { echo "objdump is needed (binutils)" >&2; exit 1; }

mapfile -t objects < <(grep -o '[^ ]*\.obj' "$map" | sed 's/:(.*$//' | sort -u)
[ ${#objects[@]} -gt 0 ] || { echo "$map lists no objects" >&2; exit 1; }

for object in "${objects[@]}"; do
  [ -f "$build/$object" ] || { echo "missing object $build/$object" >&2; exit 1; }
done

# One line per instruction: object, mnemonic without its prefixes, first byte, the whole text.
status=0
report=$(for object in "${objects[@]}"; do
  "$objdump" -d -m i8086 "$build/$object" | awk -F'\t' -v name="${object##*/}" '
    NF >= 3 {
      split($2, bytes, " ")
      count = split($3, words, " ")
      word = 1
      while (word < count && words[word] ~ /^(addr32|addr16|data32|data16|rep|repz|repnz|repe|repne|lock|cs|ds|es|fs|gs|ss)$/) {
        word++
      }
      print name, words[word], bytes[1], $3
    }'
done | awk '
  # The maths coprocessor: every escape opcode and the wait for it.
  $2 ~ /^f/ && $2 != "fs" || $2 == "wait" || $2 == "fwait" { x87++; if (x87 <= 5) shown = shown "\n  x87: " $0; next }
  # Instructions of the 486 and later processors, and the vector extensions.
  $2 ~ /^(bswap|cmpxchg|cmpxchg8b|xadd|invd|wbinvd|invlpg|cpuid|rdtsc|rdmsr|wrmsr|rdpmc|sysenter|sysexit|ud2|cmov[a-z]+)$/ ||
  $0 ~ /%[xy]mm|%mm[0-7]/ { later++; if (later <= 5) shown = shown "\n  after the 386: " $0; next }
  # The 386: 32-bit operands or addresses (prefixes 66h and 67h) and its new instructions.
  $3 == "66" || $3 == "67" || $2 ~ /^(movz|movs[bw]|set[a-z]+$|bt[crs]?$|bs[fr]$|shld|shrd|lfs|lgs|lss)/ { i386++; next }
  { older++ }
  END {
    printf "instructions: %d of the 8086 to 286, %d of the 386, %d of later processors, %d of the maths coprocessor%s\n",
           older, i386, later, x87, shown
    if (x87 > 0) print "KALMEX.COM needs a maths coprocessor"
    if (later > 0) print "KALMEX.COM needs a processor after the 386"
    if (x87 == 0 && later == 0) print (i386 > 0 ? "KALMEX.COM needs a 386 or later, no maths coprocessor" : "KALMEX.COM runs on an 8086")
    exit (x87 > 0 || later > 0) ? 1 : 0
  }') || status=$?
echo "${#objects[@]} objects of KALMEX.COM disassembled"
echo "$report"
exit $status
