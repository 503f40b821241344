#!/usr/bin/env bash
# Installs the Debian packages Brevora needs to build, run and test; skips those present.
set -euo pipefail

packages=(
    g++ clang cmake make pkg-config ca-certificates python3
    qt6-base-dev libgl-dev
    libcurl4-openssl-dev libssl-dev openssl libpcre2-dev libicu-dev libpsl-dev libsqlite3-dev libboost-context-dev libcli11-dev nlohmann-json3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool xclip x11-utils imagemagick iproute2
    fonts-wqy-microhei
    libclang-rt-14-dev valgrind
    librsvg2-bin desktop-file-utils appstream man-db dpkg-dev file hicolor-icon-theme
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
