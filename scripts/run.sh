#!/usr/bin/env bash
# Installs what is missing, builds Brevora and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DBREVORA_BENCHMARKS=OFF
cmake --build build --target brevora -j"$(nproc)"
exec build/app/brevora
