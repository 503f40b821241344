#!/usr/bin/env bash
# Builds the Debian package in Release from an empty build directory:
# build-pkg/brevora_<version>_amd64.deb. BUILD_DIR picks another directory.
set -euo pipefail
cd "$(dirname "$0")/.."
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
