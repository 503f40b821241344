#!/bin/sh
# Builds the libFuzzer targets in build-fuzz/ and runs each one on a copy of its seed corpus.
#   fuzz/run.sh [seconds]     (seconds per target, default 20)
# Prints one line per target and "N passed, M failed"; exits non-zero when any target found
# a crash, a hang, a leak, a sanitizer report or a broken invariant. Findings are saved as
# build-fuzz/findings/<name>/crash-* (or timeout-*, leak-*, oom-*): add each, once fixed, to
# fuzz/corpus/<name>/ as a regression seed.
set -u

seconds=${1:-20}
case $seconds in
'' | *[!0-9]*)
    echo "usage: fuzz/run.sh [seconds]" >&2
    exit 2
    ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz

cmake -S "$root" -B "$build" -DBREVORA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DBREVORA_BENCHMARKS=OFF >/dev/null ||
    exit 1
cmake --build "$build" -j"${FUZZ_JOBS:-2}" --target brevora_fuzz >/dev/null || {
    echo "fuzz targets failed to build" >&2
    exit 1
}

# Inputs longer than this gain nothing but slow time; the regex engine's bounds are per
# match, so its inputs are kept shorter.
max_len() {
    case $1 in
    regex_object) echo 1024 ;;
    response_text) echo 8192 ;;
    *) echo 4096 ;;
    esac
}

export LC_ALL=C
export UBSAN_OPTIONS=print_stacktrace=1
passed=0
failed=0
for program in "$build"/fuzz/fuzz_*; do
    [ -x "$program" ] || continue
    name=${program##*/fuzz_}
    corpus=$build/corpus-run/$name
    findings=$build/findings/$name
    log=$build/logs/$name.log
    rm -rf "$corpus"
    mkdir -p "$corpus" "$findings" "$build/logs"
    cp "$root/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null
    "$program" "$corpus" -max_total_time="$seconds" -max_len="$(max_len "$name")" \
        -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$findings/" >"$log" 2>&1
    status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if [ "$status" -eq 0 ]; then
        passed=$((passed + 1))
        echo "$name: passed, ${runs:-?} executions"
    else
        failed=$((failed + 1))
        echo "$name: FAILED after ${runs:-?} executions, see $log and $findings/"
    fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
