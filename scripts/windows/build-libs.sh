#!/usr/bin/env bash
# Builds the libraries the Windows client links besides Qt with mingw-w64 from their Debian source
# packages (the versions this machine has installed where it has them) and caches them beside Qt:
# zlib, minizip and libxlsxwriter as static libraries, QCustomPlot as a DLL as Debian builds it.
# Needs the cached Qt (build-qt.sh). A cache built from the same script is reused.
set -euo pipefail
source "$(dirname "$0")/common.sh"

[ -f "$qt_prefix/.built" ] || { echo "No Qt for Windows in $qt_prefix: run scripts/windows/build-qt.sh"; exit 1; }
stamp_text="$(sha256sum "$0" | cut -c1-16) $(cat "$qt_prefix/.built")"
if [ "$(cat "$libs_prefix/.built" 2>/dev/null)" = "$stamp_text" ]; then
    log "Libraries for Windows: cached in $libs_prefix"
    exit 0
fi

# "source=version" of the package a binary package of this machine comes from, else the source name.
source_package() {
    local version
    version=$(dpkg-query -W -f='${source:Version}' "$2" 2>/dev/null) && [ -n "$version" ] && echo "$1=$version" || echo "$1"
}

start=$(date +%s)
jobs=${JOBS:-$(nproc)}
work=$cache/build/libs
rm -rf "$work" "$libs_prefix"
mkdir -p "$work" "$libs_prefix/include" "$libs_prefix/lib/pkgconfig" "$cache/logs"
cross_cmake=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
             -DCMAKE_INSTALL_PREFIX="$libs_prefix" "-DTAVRINO_MINGW_PREFIXES=$libs_prefix;$qt_prefix")

# Runs a step quietly into its log; shows the log's end when it fails.
step() {
    local name=$1; shift
    log "  $name"
    "$@" >>"$cache/logs/libs.log" 2>&1 || { tail -30 "$cache/logs/libs.log"; exit 1; }
}
: >"$cache/logs/libs.log"

log "zlib"
src=$(fetch_source "$(source_package zlib zlib1g)")
step configure cmake -S "$src" -B "$work/zlib" "${cross_cmake[@]}"
step build heavy cmake --build "$work/zlib" -j"$jobs" --target zlibstatic
install -m644 "$src/zlib.h" "$work/zlib/zconf.h" "$libs_prefix/include/"
# The static library under the name zlib's own makefiles give it, so -lz and FindZLIB take it.
install -m644 "$work/zlib/libzlibstatic.a" "$libs_prefix/lib/libz.a"

log "minizip"
src=$(fetch_source "$(source_package minizip libminizip1)")
mkdir -p "$work/minizip" "$libs_prefix/include/minizip"
for c in ioapi mztools unzip zip iowin32; do
    step "$c.c" "$triplet-gcc-posix" -O2 -I"$libs_prefix/include" -c "$src/$c.c" -o "$work/minizip/$c.o"
done
step archive "$triplet-ar" rcs "$libs_prefix/lib/libminizip.a" "$work/minizip"/*.o
install -m644 "$src"/{crypt,ioapi,mztools,unzip,zip,iowin32}.h "$libs_prefix/include/minizip/"
version=$(sed -n 's/^AC_INIT(\[[^]]*\], \[\([^]]*\)\].*/\1/p' "$src/configure.ac")
sed -e "s|@prefix@|$libs_prefix|; s|@exec_prefix@|\${prefix}|; s|@libdir@|\${prefix}/lib|" \
    -e "s|@includedir@|\${prefix}/include|; s|@PACKAGE_VERSION@|${version:-1.1}|" \
    "$src/minizip.pc.in" >"$libs_prefix/lib/pkgconfig/minizip.pc"
# Users include <minizip/unzip.h> as well as <unzip.h> (the prefix is no system folder here),
# and the static library needs zlib after it on the link line.
sed -i -e 's|^Cflags: \(.*\)$|Cflags: \1 -I${prefix}/include|' -e 's|^Libs: \(.*\)$|Libs: \1 -lz|' \
    "$libs_prefix/lib/pkgconfig/minizip.pc"

log "libxlsxwriter"
src=$(fetch_source "$(source_package libxlsxwriter libxlsxwriter4)")
step configure cmake -S "$src" -B "$work/xlsxwriter" "${cross_cmake[@]}" -DBUILD_SHARED_LIBS=OFF \
    -DUSE_SYSTEM_MINIZIP=ON -DZLIB_ROOT="$libs_prefix" -DMINIZIP_ROOT="$libs_prefix"
step build heavy cmake --build "$work/xlsxwriter" -j"$jobs"
step install cmake --install "$work/xlsxwriter"
# The static library needs minizip after it on the link line (a shared one would carry it).
sed -i 's/^Libs: \(.*\)-lxlsxwriter /Libs: \1-lxlsxwriter -lminizip /' "$libs_prefix/lib/pkgconfig/xlsxwriter.pc"

log "QCustomPlot"
src=$(fetch_source "$(source_package qcustomplot libqcustomplot2.1-qt6)")
step configure cmake -S "$src" -B "$work/qcustomplot" "${cross_cmake[@]}" "${qt_host_args[@]}" -DUSE_QT_VERSION=6 \
    "-DCMAKE_SHARED_LINKER_FLAGS=$static_runtime"
step build heavy cmake --build "$work/qcustomplot" -j"$jobs"
step install cmake --install "$work/qcustomplot"
# Users of the DLL import its symbols (its header's switch for that); Debian's package leaves this
# to each user, so the cached package states it once.
cat >>"$libs_prefix/lib/cmake/QCustomPlotQt6/QCustomPlotQt6Config.cmake" <<'CMAKE'
set_property(TARGET QCustomPlotQt6::QCustomPlotQt6 APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS QCUSTOMPLOT_USE_LIBRARY)
CMAKE

for f in lib/libz.a lib/libminizip.a lib/libxlsxwriter.a bin/libQCustomPlotQt6.dll lib/pkgconfig/xlsxwriter.pc; do
    [ -f "$libs_prefix/$f" ] || { echo "Library build is missing $f"; exit 1; }
done
echo "$stamp_text" >"$libs_prefix/.built"
log "Libraries for Windows: built in $(elapsed "$start"), installed in $libs_prefix"
