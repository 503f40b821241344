#!/usr/bin/env bash
# Installs what is missing, builds Brevora with its tests and runs every test: a Release
# build, the one the package is packed from (scripts/package.sh --from build).
# BUILD_DIR and extra CMake arguments can be given to build elsewhere, for instance with
# the sanitizers: BUILD_DIR=build-asan scripts/test.sh -DBREVORA_SANITIZE=ON
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build_dir="${BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DBREVORA_WERROR=ON "$@"
cmake --build "$build_dir" -j"$(nproc)"
cd "$build_dir"
ctest --output-on-failure -j"$(nproc)"
