# Shared by the Windows scripts (sourced): where the cross-built Qt and libraries are cached,
# the toolchain file, and fetching a Debian source package without touching the machine's apt state.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
triplet=x86_64-w64-mingw32

# The cache lives outside the checkout: /var/cache when it is writable, else the user's cache folder.
if [ -z "${TAVRINO_WIN_CACHE:-}" ]; then
    if mkdir -p /var/cache/tavrino-win64 2>/dev/null && [ -w /var/cache/tavrino-win64 ]; then
        TAVRINO_WIN_CACHE=/var/cache/tavrino-win64
    else
        TAVRINO_WIN_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/tavrino-win64
    fi
fi
cache=$TAVRINO_WIN_CACHE
qt_version=$(dpkg-query -W -f='${source:Upstream-Version}' libqt6core6 | sed 's/+.*//')
qt_prefix=$cache/qt-$qt_version
libs_prefix=$cache/libs

# The Qt host tools (moc, rcc, uic) come from the machine's own Qt.
qt_host_args=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)

# Link flags that put the runtime of gcc, libstdc++ and winpthread into each DLL and program,
# so that no mingw DLL ships. (Windows' own libraries are still reached through their import
# libraries; the DLLs of Qt and the libraries are named by path.)
static_runtime="-static"

# Runs a heavy step under the machine's build slots where it has them; not in CI, which holds
# the whole machine (a slot asked for inside it would wait for ever).
heavy() { if [ -z "${CI:-}" ] && command -v buildslot >/dev/null; then buildslot "$@"; else "$@"; fi; }

log() { printf '[%s] %s\n' "$(date +%H:%M:%S)" "$*"; }

# Runs apt-get with a deb-src entry in its own sources, lists and cache folders under the build cache:
# sharing the machine's lists folder would replace its binary package lists with source-only ones.
apt_src() {
    local state=$cache/apt
    mkdir -p "$state/sources.d" "$state/lists/partial" "$state/cache/archives/partial"
    cat >"$state/sources.d/debian-src.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    apt-get -q -o APT::Sandbox::User=root -o Dir::Etc::SourceParts="$state/sources.d" -o Dir::Etc::SourceList=/dev/null \
        -o Dir::State::Lists="$state/lists" -o Dir::Cache="$state/cache" "$@"
}

# Fetches and unpacks (with Debian's patches) a source package once; prints the unpacked folder.
# $1: source package, optionally "name=version".
fetch_source() {
    local package=$1 name=${1%%=*} dir=$cache/src/${1%%=*}
    if [ ! -f "$dir/.unpacked" ]; then
        [ -n "$(ls -A "$cache/apt/lists" 2>/dev/null | grep -v partial)" ] || apt_src update >&2
        rm -rf "$dir" "$cache/src/$name.download"
        mkdir -p "$cache/src/$name.download"
        (cd "$cache/src/$name.download" && apt_src source --download-only "$package" >&2)
        dpkg-source --no-check -x "$cache/src/$name.download"/*.dsc "$dir" >&2
        rm -rf "$cache/src/$name.download"
        touch "$dir/.unpacked"
    fi
    echo "$dir"
}

elapsed() { local s=$(($(date +%s) - $1)); printf '%dm%02ds' $((s / 60)) $((s % 60)); }
