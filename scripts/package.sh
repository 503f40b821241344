#!/usr/bin/env bash
# Builds the Debian package in Release from an empty build directory:
# build-pkg/brevora_<version>_amd64.deb. BUILD_DIR picks another directory.
#   scripts/package.sh --from DIR   packs an existing Release build instead (CI packs the
#                                   build its tests just ran, rather than building again)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --from ]; then
    build_dir=${2:?"usage: scripts/package.sh [--from BUILD_DIR]"}
    type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build_dir/CMakeCache.txt")
    if [ "$type" != Release ]; then
        echo "package.sh: $build_dir is a '$type' build, not Release" >&2
        exit 2
    fi
    (cd "$build_dir" && rm -f brevora_*.deb && cpack -G DEB)
    ls "$build_dir"/brevora_*.deb
    exit 0
fi
scripts/install-deps.sh
build_dir="${BUILD_DIR:-build-pkg}"
rm -rf "$build_dir"
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DBREVORA_BENCHMARKS=OFF "${launcher[@]}"
cmake --build "$build_dir" -j"$(nproc)"
(cd "$build_dir" && cpack -G DEB)
ls "$build_dir"/brevora_*.deb
