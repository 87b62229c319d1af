#!/usr/bin/env bash
# Builds the parts of Qt the Windows client needs with mingw-w64 from Debian's qt6-base source
# package, then the other libraries it links (build-libs.sh), and caches them outside the checkout
# ($TAVRINO_WIN_CACHE, else /var/cache/tavrino-win64, else the user's cache folder).
# A cache built with the same options is reused; about 15 minutes on 2 cores from scratch.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$root/scripts/install-deps.sh" --windows

# The Qt modules and plugins the client and its tests use; everything else is switched off so that
# the whole (smaller) Qt builds and installs. Each DLL and plugin carries the mingw runtime ($static_runtime).
# Without Direct2D, Qt's GUI module leaves out its DirectWrite font engine that the print
# support module would still call, so DirectWrite is off as well (text goes through GDI).
qt_options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite=OFF -DFEATURE_directwrite3=OFF
    -DFEATURE_tabletevent=OFF -DFEATURE_dbus=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    -DFEATURE_gif=OFF -DFEATURE_ico=OFF
    -DFEATURE_printsupport=ON -DFEATURE_testlib=ON -DFEATURE_jpeg=ON -DFEATURE_style_windowsvista=ON
    "-DCMAKE_SHARED_LINKER_FLAGS=$static_runtime" "-DCMAKE_MODULE_LINKER_FLAGS=$static_runtime"
    "-DCMAKE_EXE_LINKER_FLAGS=$static_runtime"
)
wanted_files=(
    bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll bin/Qt6PrintSupport.dll bin/Qt6Test.dll
    plugins/platforms/qwindows.dll plugins/platforms/qoffscreen.dll
    plugins/styles/qwindowsvistastyle.dll plugins/imageformats/qjpeg.dll
)
stamp_text="qt6-base $qt_version $(printf '%s\n' "${qt_options[@]}" | sha256sum | cut -c1-16)"

# Prints every 100th step of a ninja build and every error line, keeping the whole log in $1.
progress() {
    tee "$1" | awk '/^\[[0-9]+\/[0-9]+\]/ { split(substr($1, 2), n, "/"); if (n[1] % 100 == 0 || n[1] == n[2]) {
                        printf "  step %s of %s\n", n[1], n[2] + 0; fflush() } next }
                    /error|Error|FAILED/ { print; fflush() }'
}

build_qt() {
    if [ "$(cat "$qt_prefix/.built" 2>/dev/null)" = "$stamp_text" ]; then
        log "Qt $qt_version for Windows: cached in $qt_prefix"
        return
    fi
    local start; start=$(date +%s)
    log "Qt $qt_version for Windows: fetching Debian's qt6-base source"
    local src; src=$(fetch_source "qt6-base=$(dpkg-query -W -f='${source:Version}' libqt6core6)")
    local build=$cache/build/qt6-base
    mkdir -p "$build" "$cache/logs"
    log "Qt: configuring in $build (log: $cache/logs/qt-configure.log)"
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${qt_host_args[@]}" \
        -DCMAKE_INSTALL_PREFIX="$qt_prefix" "${launcher[@]}" "${qt_options[@]}" \
        >"$cache/logs/qt-configure.log" 2>&1 || { tail -40 "$cache/logs/qt-configure.log"; exit 1; }
    log "Qt: building (log: $cache/logs/qt-build.log)"
    heavy cmake --build "$build" -j"${JOBS:-$(nproc)}" 2>&1 | progress "$cache/logs/qt-build.log"
    [ "${PIPESTATUS[0]}" -eq 0 ] || { tail -40 "$cache/logs/qt-build.log"; exit 1; }
    rm -rf "$qt_prefix"
    cmake --install "$build" >"$cache/logs/qt-install.log" 2>&1 || { tail -20 "$cache/logs/qt-install.log"; exit 1; }
    for f in "${wanted_files[@]}"; do
        [ -f "$qt_prefix/$f" ] || { echo "Qt build is missing $f"; exit 1; }
    done
    echo "$stamp_text" >"$qt_prefix/.built"
    log "Qt $qt_version for Windows: built in $(elapsed "$start"), installed in $qt_prefix"
}

total_start=$(date +%s)
build_qt
"$root/scripts/windows/build-libs.sh"
log "Qt and libraries for Windows ready in $(elapsed "$total_start")"
