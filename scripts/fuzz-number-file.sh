#!/usr/bin/env bash
# Fuzzes the number-file reader with libFuzzer for a bounded time (default 300 seconds),
# in its own clang build folder (./build-fuzz or $BUILD_DIR). Not part of CI: too slow.
# Usage: scripts/fuzz-number-file.sh [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
seconds=${1:-300}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DTAVRINO_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target fuzz_number_file
# New inputs go to a scratch folder in the build tree; the seeds in the sources stay as they are.
work="$build/send/fuzz/corpus-work"
mkdir -p "$work"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
exec "$build/send/fuzz/fuzz_number_file" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -artifact_prefix="$build/send/fuzz/" "$work" "$root/send/fuzz/corpus"
