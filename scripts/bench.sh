#!/usr/bin/env bash
# Builds and runs the benchmarks, each beside a floor measured in the same run, and prints
# one table: job, figure, floor, ratio, goal, met or not. Each benchmark holds both build
# slots where buildslot exists (a quiet machine). Not part of the tests.
#   scripts/bench.sh [rows]   (send-log rows, 1000000 by default)
# The send-log database is built once and kept in ~/.cache/tavrino-bench (or
# $TAVRINO_BENCH_CACHE).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
rows=${1:-1000000}
benches=(bench_sendlog bench_import bench_sheetimport bench_submit bench_roundtrip bench_startup)
slot=() quiet=()
command -v buildslot >/dev/null && slot=(buildslot) quiet=(buildslot --all)
BUILD_DIR=$build "${slot[@]}" "$root/scripts/build.sh" "${benches[@]}" >/dev/null
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

load=$(cut -d' ' -f1-3 /proc/loadavg)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Runs one benchmark: its figures to stderr, its table rows to the log (a failed row when it fails).
run() {
    echo "== $1" >&2
    local out status=0
    out=$("${quiet[@]}" "$build/tests/$@" 2>/dev/null) || status=$?
    grep -v '^TABLE|' <<<"$out" >&2 || true
    grep '^TABLE|' <<<"$out" >>"$log" || true
    ((status == 0)) || echo "TABLE|$1|failed (exit $status)|-|-|-|NOT met" >>"$log"
}
run reports/bench_sendlog "$rows" 3
run send/bench_import
run send/bench_sheetimport
run send/bench_submit
run db/bench_roundtrip
run app/bench_startup

echo
echo "Machine: $(nproc) cores (nproc), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'),"\
     "load average $load before the run, $(cut -d' ' -f1-3 /proc/loadavg) after; $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
echo "| job | figure | floor | ratio | goal | met |"
echo "|---|---|---|---|---|---|"
awk -F'|' '{ printf "| %s | %s | %s | %s | %s | %s |\n", $2, $3, $4, $5, $6, $7 }' "$log"
