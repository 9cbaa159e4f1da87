#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a fixed time from its seed inputs.
# Usage: fuzz/run.sh [seconds per target, default 60] [build folder, default build/fuzz]
# Fails on any crash, hang, leak or sanitizer report.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${2:-$top/build/fuzz}

cmake -S "$top/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"

for target in text_reader bbs_settings; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "fuzzing $target for ${seconds}s"
  "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/" \
    "$corpus" "$top/fuzz/seeds/$target"
done
