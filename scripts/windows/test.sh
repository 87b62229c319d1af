#!/usr/bin/env bash
# Tests the Windows build under Wine on a virtual display, against the local server: starts
# the test host (a Linux program: fresh platforms and link relays for the tests, which reach
# it through TAVRINO_TEST_HOST), runs tavrino.exe --version, then the project's Qt tests
# cross-built for Windows, then prints the time from start to the login window under Wine
# beside the Linux build's. Builds what is missing first (scripts/windows/build.sh).
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$root/scripts/install-deps.sh" --windows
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
# installers and without menu entries on this machine for the shortcuts the installer makes;
# its programs draw on a virtual display.
export WINEPREFIX=$out/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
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
# Xvfb has no window manager: Wine's windows are left unmanaged, else Wine waits up to two
# seconds for a window manager each time a window is hidden (a test that opens and closes many
# windows then takes minutes).
if ! grep -q '^"Managed"="N"' "$WINEPREFIX/user.reg"; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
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
# Every test of the Windows build runs (among them the text and GBK rules, the program's shell,
# login, the main window and its menus, single sends, batches of up to 1,000 numbers, personal
# texts, spreadsheet imports, the send log with its text and Excel exports, the chart), but for
# these, which check what is not the same under Wine:
# - tst_qtchinese: it looks for Qt's translations beside the Qt it was built with, which the
#   cache does not have (the zip and the installer carry them);
# - tst_lostreplies: the socket watch that keeps a hung server to one time-out is not built
#   for Windows, where a hung server costs two;
# - tst_reportrules, tst_xlsxexport: they cause write failures with /dev/full and by removing
#   the folder of an open file, which Windows does not have;
# - tst_statistics: a grid column set to 60 pixels shows 62 wide there (the header's minimum
#   width under the Windows style and font), where the test expects 60;
# - tst_ownaccount, tst_reportwindows: their walks through the tab order lose the keyboard focus
#   now and then on a display without a window manager.
# TAVRINO_WINE_TESTS=<regular expression> runs the tests it matches, none left out.
selection=${TAVRINO_WINE_TESTS:-.}
left_out='^tst_(qtchinese|lostreplies|reportrules|xlsxexport|statistics|ownaccount|reportwindows)$'
[ -z "${TAVRINO_WINE_TESTS:-}" ] || left_out='^$'
# Windows' per-monitor DPI calls are not in Wine: their complaints are left out of the logs.
export WINEQT_LOGGING_RULES='qt.qpa.windows=false'

start=$(date +%s)
if ! ctest --test-dir "$build" -R "$selection" -E "$left_out" -j"${JOBS:-$(nproc)}" --output-on-failure; then
    failed=1
fi
log "Tests under Wine took $(elapsed "$start")"

# The installer, silent, into a new folder: the program and its parts, dbconfig.ini and the log
# folder beside it, the uninstaller and the Start-menu shortcut; then again over it, as an
# upgrade, which keeps an edited dbconfig.ini; then the uninstaller, which takes the program
# and leaves dbconfig.ini and what the log folder holds.
log "The installer: silent install, upgrade and uninstall"
setup=$out/Tavrino-Setup-$version.exe
folder='C:\TavrinoInstallCheck'
installed=$WINEPREFIX/drive_c/TavrinoInstallCheck
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tavrino平台"
rm -rf "$installed" "$menu"
installer_checks=0 installer_failed=0
expect() { # description, then a test command
    local what=$1; shift
    installer_checks=$((installer_checks + 1))
    if ! "$@"; then
        echo "  FAIL: $what"
        installer_failed=1
    fi
}
wine "$setup" /S "/D=$folder" >/dev/null 2>&1 || true
for file in tavrino.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll qt.conf platforms/qwindows.dll \
    styles/qwindowsvistastyle.dll translations/qtbase_zh_CN.qm dbconfig.ini uninstall.exe; do
    expect "$file installed" test -f "$installed/$file"
done
expect "the log folder" test -d "$installed/log"
expect "the Start-menu shortcut" test -f "$menu/Tavrino平台.lnk"
installed_version=$(wine "$installed/tavrino.exe" --version 2>/dev/null | tr -d '\r') || true
expect "the installed program says its version" test "$installed_version" = "$linux_version"
printf 'Tavrino\r\n10.1.2.3,1433\r\n\r\n' >"$installed/dbconfig.ini"
wine "$setup" /S "/D=$folder" >/dev/null 2>&1 || true
expect "the upgrade keeps the edited dbconfig.ini" grep -q '^10\.1\.2\.3,1433' "$installed/dbconfig.ini"
expect "the upgrade leaves the program" test -f "$installed/tavrino.exe"
echo export >"$installed/log/export.txt"
wine "$installed/uninstall.exe" /S "_?=$folder" >/dev/null 2>&1 || true
expect "the uninstaller takes the program" test ! -e "$installed/tavrino.exe" -a ! -e "$installed/Qt6Core.dll"
expect "the uninstaller takes the shortcuts" test ! -e "$menu"
expect "the uninstaller keeps dbconfig.ini" test -f "$installed/dbconfig.ini"
expect "the uninstaller keeps the files in the log folder" test -f "$installed/log/export.txt"
if [ "$installer_failed" -eq 0 ]; then
    echo "  PASS: $installer_checks checks"
else
    failed=1
fi
rm -rf "$installed"

# Start-up: from starting the program to its login window on the display, five times each.
first_window() { # program args...: milliseconds until a window named 用户登录 shows, or "none"
    local folder=$1; shift
    printf 'Tavrino\r\n127.0.0.1,1\r\n\r\n' >"$folder/dbconfig.ini"
    local t0; t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 &
    local pid=$! deadline=$((SECONDS + 60)) shown=yes
    until xdotool search --onlyvisible --name '^用户登录$' >/dev/null 2>&1; do
        ((SECONDS < deadline)) || { shown=no; break; }
        sleep 0.02
    done
    [ $shown = yes ] && echo $((($(date +%s%N) - t0) / 1000000)) || echo none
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
if [[ " ${linux_times[*]} ${windows_times[*]} " == *" none "* ]]; then
    echo "  FAIL: a start showed no login window within 60 s"
    failed=1
fi

exit $failed
