#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a fixed time from its seed inputs.
# Usage: fuzz/run.sh [seconds per target, default 60] [build folder, default build/fuzz]
# Fails on any crash, hang, leak or sanitizer report.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${2:-$top/build/fuzz}

# The posting makes its files durable at every step: on a memory file system that costs
# nothing, so the fuzzers run many times faster there.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi

cmake -S "$top/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"

for target in text_reader bbs_settings posting; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "fuzzing $target for ${seconds}s"
  "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/" \
    "$corpus" "$top/fuzz/seeds/$target"
done
