#!/usr/bin/env bash
# Tests the Windows build under Wine on a virtual display, against the local server: starts
# the test host (a Linux program: fresh platforms and link relays for the tests, which reach
# it through TAVRINO_TEST_HOST), runs tavrino.exe --version, then the project's Qt tests
# cross-built for Windows, then prints the time from start to the login window under Wine
# beside the Linux build's. Builds what is missing first (scripts/windows/build.sh).
set -euo pipefail
source "$(dirname "$0")/common.sh"
out=$root/build-windows
build=$out/build
linux=${BUILD_DIR:-$root/build}

if [ -f "$build/CMakeCache.txt" ]; then
    log "Windows build: bringing it up to date"
    heavy cmake --build "$build" -j"${JOBS:-$(nproc)}" >"$build/build.log" 2>&1 ||
        { grep -E -A8 '^FAILED|error:' "$build/build.log" | head -60; exit 1; }
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
stage=$out/tavrino-$version-win64
[ -n "$version" ] && [ -f "$stage/tavrino.exe" ] || "$root/scripts/windows/build.sh"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
stage=$out/tavrino-$version-win64

log "Linux build: the client and the test host"
[ -f "$linux/CMakeCache.txt" ] || cmake -S "$root" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
heavy cmake --build "$linux" -j"${JOBS:-$(nproc)}" --target tavrino tavrino-testhost >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap "exit 130" INT TERM

# Wine in a prefix of its own (made once, about 10 s), quiet, without the Mono and Gecko
# installers; its programs draw on a virtual display.
export WINEPREFIX=$out/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset QT_QPA_PLATFORM
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    log "Making the Wine prefix $WINEPREFIX"
    wineboot --init >/dev/null 2>&1
    wineserver -w
fi

"$linux/tests/app/tavrino-testhost" --port 0 >"$work/host.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^listening' "$work/host.log" && break; sleep 0.1; done
export TAVRINO_TEST_HOST=127.0.0.1:$(sed -n 's/^listening on 127\.0\.0\.1://p' "$work/host.log")
log "Test host on $TAVRINO_TEST_HOST"

# The program as the zip has it, with the program just built.
mkdir -p "$work/linux" "$work/windows"
cp -r "$stage"/. "$work/windows/"
cp "$build/app/tavrino.exe" "$work/windows/"
cp "$linux/app/tavrino" "$work/linux/"

failed=0
log "tavrino.exe --version"
windows_version=$(wine "$work/windows/tavrino.exe" --version 2>/dev/null | tr -d '\r') && rc=0 || rc=$?
linux_version=$("$linux/app/tavrino" --version)
if [ "$rc" -eq 0 ] && [ "$windows_version" = "$linux_version" ]; then
    echo "  PASS: \"$windows_version\", exit code 0"
else
    echo "  FAIL: \"$windows_version\" (exit code $rc), the Linux build says \"$linux_version\""
    failed=1
fi

log "The Qt tests of the Windows build under Wine"
# The tests find Qt's DLLs and plugins in the cache; ctest runs each through wine. Wine hands
# a QT_* variable to its programs only when it is set as WINEQT_*.
export WINEPATH="$(winepath -w "$qt_prefix/bin" 2>/dev/null);$(winepath -w "$libs_prefix/bin" 2>/dev/null)"
export WINEQT_PLUGIN_PATH=$(winepath -w "$qt_prefix/plugins" 2>/dev/null)
# Qt Test on Windows writes to the debugger's log unless told to use the standard output.
export WINEQT_FORCE_STDERR_LOGGING=1
# The tests of the text and GBK rules, the program's shell, login (which opens the main
# window), single sends and batches of up to 1,000 numbers; TAVRINO_WINE_TESTS=. runs them all.
# Left out until they pass under Wine: tst_mainwindow (one of its windows does not close and
# the test runs into its time-out) and tst_sendlog (its test data is not found from Wine, and
# the program does not end after its last test).
selection=${TAVRINO_WINE_TESTS:-'^tst_(appcore|dbtext|textrules|sendrules|login|singlesend|batchsend)$'}
# Windows' per-monitor DPI calls are not in Wine: their complaints are left out of the logs.
export WINEQT_LOGGING_RULES='qt.qpa.windows=false'

start=$(date +%s)
if ! ctest --test-dir "$build" -R "$selection" -j"${JOBS:-$(nproc)}" --output-on-failure --timeout 300; then
    failed=1
fi
log "Tests under Wine took $(elapsed "$start")"

# Start-up: from starting the program to its login window on the display, five times each.
first_window() { # program args...: milliseconds until a window named 用户登录 shows
    local folder=$1; shift
    printf 'Tavrino\r\n127.0.0.1,1\r\n\r\n' >"$folder/dbconfig.ini"
    local t0; t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 &
    local pid=$!
    until xdotool search --onlyvisible --name '^用户登录$' >/dev/null 2>&1; do sleep 0.02; done
    echo $((($(date +%s%N) - t0) / 1000000))
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
median() { tr ' ' '\n' | sort -n | sed -n "$((($# + 1) / 2))p"; }
log "Start-up to the login window (ms, median of 5)"
linux_times=() windows_times=()
for _ in 1 2 3 4 5; do
    linux_times+=("$(first_window "$work/linux" "$work/linux/tavrino")")
    windows_times+=("$(first_window "$work/windows" wine "$work/windows/tavrino.exe")")
    wineserver -k 2>/dev/null || true # the next start under Wine begins with no Wine process left
done
echo "  Linux build:           $(echo "${linux_times[*]}" | median "${linux_times[@]}") ms  (runs: ${linux_times[*]})"
echo "  Windows build (Wine):  $(echo "${windows_times[*]}" | median "${windows_times[@]}") ms  (runs: ${windows_times[*]})"

exit $failed
