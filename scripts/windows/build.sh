#!/usr/bin/env bash
# Cross-builds the Windows client (tavrino.exe) and its tests with mingw-w64 against the cached
# Qt and libraries (built first by build-qt.sh when the cache is absent), then packs it in
# build-windows/: a zip that runs from any folder and an installer made with NSIS.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$root/scripts/windows/build-qt.sh"

start=$(date +%s)
out=$root/build-windows
build=$out/build
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
log "Configuring the Windows build in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    "-DTAVRINO_MINGW_PREFIXES=$qt_prefix;$libs_prefix" "-DCMAKE_PREFIX_PATH=$qt_prefix;$libs_prefix" \
    "${qt_host_args[@]}" "${launcher[@]}" "-DCMAKE_EXE_LINKER_FLAGS=$static_runtime" \
    -DCMAKE_CROSSCOMPILING_EMULATOR=wine >"$out.configure.log" 2>&1 || { tail -30 "$out.configure.log"; exit 1; }
mv "$out.configure.log" "$build/configure.log"
log "Building tavrino.exe and the tests (log: $build/build.log)"
if ! heavy cmake --build "$build" -j"${JOBS:-$(nproc)}" >"$build/build.log" 2>&1; then
    grep -E -A8 '^FAILED|error:' "$build/build.log" | head -60
    exit 1
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=tavrino-$version-win64
stage=$out/$name
log "Gathering $name"
rm -rf "$stage"
mkdir -p "$stage/log"

# The program, then every DLL of the cached Qt and libraries that it or a plugin imports.
install -m755 "$build/app/tavrino.exe" "$stage/"
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qjpeg.dll; do
    install -D -m755 "$qt_prefix/plugins/$plugin" "$stage/$plugin"
done
imports() { "$triplet-objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
pending=("$stage/tavrino.exe" "$stage"/*/*.dll)
while ((${#pending[@]})); do
    file=${pending[0]}
    pending=("${pending[@]:1}")
    for dll in $(imports "$file"); do
        [ -f "$stage/$dll" ] && continue
        for dir in "$qt_prefix/bin" "$libs_prefix/bin"; do
            if [ -f "$dir/$dll" ]; then
                install -m755 "$dir/$dll" "$stage/"
                pending+=("$stage/$dll")
            fi
        done
    done
done
# Whatever is not Windows' own must be in the folder (a mingw runtime DLL would be missing on
# the customer's machine).
for file in "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll; do
    for dll in $(imports "$file"); do
        case $dll in
        lib*.dll | Qt6*.dll) [ -f "$stage/$dll" ] || { echo "$file needs $dll, which is not in $stage"; exit 1; } ;;
        esac
    done
done
"$triplet-strip" "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll

# Qt's own Chinese texts (dialog buttons and the like), from Debian's qt6-translations-l10n.
mkdir -p "$stage/translations"
install -m644 /usr/share/qt6/translations/qtbase_zh_CN.qm "$stage/translations/"
printf '[Paths]\r\nPrefix=.\r\nPlugins=.\r\nTranslations=translations\r\n' >"$stage/qt.conf"

# dbconfig.ini: line 2 is the server's address, to be set on the customer's machine.
printf 'Tavrino\r\n127.0.0.1,1433\r\n\r\n' >"$stage/dbconfig.ini"

zip=$out/$name.zip
rm -f "$zip"
(cd "$out" && zip -qr9 "$zip" "$name")

installer=$out/Tavrino-Setup-$version.exe
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$installer" \
    -DICON="$build/app/tavrino.ico" "$root/scripts/windows/installer.nsi"

log "Windows build done in $(elapsed "$start")"
echo "zip:       $zip ($(du -h "$zip" | cut -f1))"
echo "installer: $installer ($(du -h "$installer" | cut -f1))"
