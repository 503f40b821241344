#!/usr/bin/env bash
# Start-up time and idle memory of brevora beside the minimal Qt Widgets program, each run
# on a private Xvfb display. Expects both programs built (bench/run.sh builds them).
#
#   bench/startup.sh [BUILD_DIR] [RESULT.json]     STARTUP_RUNS=15 (default) runs each
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-bench}
output=${2:-$build/results/startup.json}
runs=${STARTUP_RUNS:-15}
mkdir -p "$(dirname "$output")"

# A display number nobody uses.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.1
done

DISPLAY=":$display" QT_QPA_PLATFORM=xcb LC_ALL=C python3 bench/startup.py "$runs" "$output" \
    "brevora=$build/app/brevora" "minimal_window=$build/bench/minimal_window"
