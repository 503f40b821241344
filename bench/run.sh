#!/usr/bin/env bash
# Builds the benchmarks in build-bench/ (Release) and prints each figure as a ratio to the
# baseline measured in the same run.
#
#   bench/run.sh                  every benchmark program
#   bench/run.sh text_bench       one program (text_bench, address_bench, page_bench,
#                                 charset_bench, http_bench, idle_bench, clean_bench), or startup for
#                                 bench/startup.sh
#   BENCH_REPETITIONS=15 bench/run.sh
#
# The tests are configured too (not built): http_bench serves its pages from their local
# server library.
#
# Repetitions of ours and of the baseline are interleaved at random so that a burst of load
# from elsewhere falls on both alike; ratios use medians.
set -euo pipefail
cd "$(dirname "$0")/.."

programs=("$@")
[ ${#programs[@]} -eq 0 ] && programs=(text_bench address_bench page_bench charset_bench http_bench idle_bench clean_bench startup)
# The request and decoding ratios sit near their goals and move most with the load from
# other jobs: those programs repeat more.
repetitions_of() {
    case "$1" in
    charset_bench | http_bench) echo "${BENCH_REPETITIONS:-9}" ;;
    *) echo "${BENCH_REPETITIONS:-5}" ;;
    esac
}
results=build-bench/results

targets=()
for program in "${programs[@]}"; do
    if [ "$program" = startup ]; then
        targets+=(brevora minimal_window)
    else
        targets+=("$program")
    fi
done

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
    -DBREVORA_BENCHMARKS=ON >/dev/null
cmake --build build-bench -j2 --target "${targets[@]}" >/dev/null

mkdir -p "$results"
rm -f "$results"/*.json
for program in "${programs[@]}"; do
    if [ "$program" = startup ]; then
        echo "running bench/startup.sh (log in $results/startup.log)"
        bench/startup.sh build-bench "$results/startup.json" >"$results/startup.log" 2>&1
        continue
    fi
    repetitions=$(repetitions_of "$program")
    echo "running $program ($repetitions repetitions; log in $results/$program.log)"
    LC_ALL=C "build-bench/bench/$program" \
        --benchmark_repetitions="$repetitions" \
        --benchmark_report_aggregates_only=true \
        --benchmark_enable_random_interleaving=true \
        --benchmark_out="$results/$program.json" \
        --benchmark_out_format=json >"$results/$program.log" 2>&1
done
echo
python3 bench/ratios.py "$results"/*.json
