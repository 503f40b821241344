#!/usr/bin/env bash
# Remakes docs/screenshot-generate.png and docs/screenshot-resolve.png: the real program on
# Xvfb right after a generate and right after a resolve, against local stand-ins of the
# services. The pictures come from the user-session test, which runs in private network and
# mount namespaces and so needs root. BUILD_DIR picks the build directory (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
    echo "screenshots.sh: needs root (private network and mount namespaces)" >&2
    exit 1
fi
build_dir="${BUILD_DIR:-build}"
cmake -S . -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target user_session_test -j"$(nproc)"

shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
BREVORA_SCREENSHOT_DIR="$shots" LC_ALL=C QT_QPA_PLATFORM=offscreen \
    "$build_dir/tests/app/user_session_test" --gtest_filter='UserSessionTest.*'
for page in generate resolve; do
    if [ ! -s "$shots/screenshot-$page.png" ]; then
        echo "screenshots.sh: no picture of the $page page was taken" >&2
        exit 1
    fi
    # The capture is the window alone; drop its metadata so reruns give the same bytes.
    convert "$shots/screenshot-$page.png" -strip "docs/screenshot-$page.png"
done
echo "wrote docs/screenshot-generate.png and docs/screenshot-resolve.png"
