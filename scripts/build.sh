#!/usr/bin/env bash
# Configures and builds the project with Ninja into ./build (or $BUILD_DIR): the targets
# named as arguments, or everything (programs, tests, benchmarks) without any.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
(($#)) && targets=(--target "$@")
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
