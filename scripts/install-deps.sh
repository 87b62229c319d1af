#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need (only the missing ones).
# --windows: also those of the Windows build, its installer and the Wine tests (scripts/windows/).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6gui6 libgl-dev
    libjpeg62-turbo
    unixodbc unixodbc-dev tdsodbc freetds-bin
    libsqlite3-dev zlib1g-dev libssl-dev
    libqcustomplot-dev libqcustomplot2.1-qt6
    libminizip-dev libxlsxwriter-dev                   # spreadsheet lists and Excel exports
    unzip                                              # the floor of the .xlsx import benchmark
    xauth xvfb fonts-wqy-microhei
    qt6-translations-l10n                              # Qt's own dialogs in Chinese
    librsvg2-bin gzip dpkg-dev file desktop-file-utils # the icon, manual pages, the .deb and their tests
)
if [ "${1:-}" = "--windows" ]; then
    packages+=(
        g++-mingw-w64-x86-64-posix mingw-w64-tools # the cross compiler
        wine wine64 xdotool                        # the Windows build's tests
        nsis zip python3                           # the installer, the zip, the icon
        locales                                    # the Chinese locale of the Wine tests
    )
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

# The FreeTDS ODBC driver registers itself as "FreeTDS"; make sure unixODBC knows it.
if ! odbcinst -q -d 2>/dev/null | grep -q '^\[FreeTDS\]'; then
    [ -f /usr/share/tdsodbc/odbcinst.ini ] && odbcinst -i -d -f /usr/share/tdsodbc/odbcinst.ini >/dev/null || true
fi

# Wine takes its code page from the locale: the Wine tests run as on a Chinese Windows (936).
if [ "${1:-}" = "--windows" ] && ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
    echo "Making the locale zh_CN.UTF-8"
    grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null ||
        echo 'zh_CN.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
    "${sudo_cmd[@]}" locale-gen >/dev/null
fi
