#!/usr/bin/env bash
# Compiles every source file of the program's own folders (and the shared platform code)
# with the DOS compiler flags, to objects only, so that nothing host-only creeps in.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
flags=(-std=c++20 --target=i386-unknown-none -m16 -march=i386 -mregparm=3 -ffreestanding -fno-exceptions
       -fno-rtti -fno-asynchronous-unwind-tables -fno-pic -Os -nostdlib
       -DKALMEX_TEXT_READ_BUFFER=512 -DKALMEX_MESSAGE_TEXT_LENGTH=4096 -Wall -Wextra -Wpedantic -Werror -I "$top/src")
status=0
count=0
for folder in run bbsconfig survey history msgbase screen dos platform/texts platform/fileforms; do
  for source in "$top/src/$folder"/*.cpp; do
    [ -e "$source" ] || continue
    count=$((count + 1))
    if ! clang++ "${flags[@]}" -c "$source" -o "$out/$(basename "$source").o"; then
      echo "not freestanding: ${source#$top/}" >&2
      status=1
    fi
  done
done
echo "freestanding check: $count files compiled with the DOS flags"
exit $status
