#!/usr/bin/env bash
# Builds the benchmarks in build-bench/ (Release) and prints each figure as a ratio to the
# baseline measured in the same run.
#
#   bench/run.sh                  every benchmark program
#   bench/run.sh text_bench       one program (text_bench, charset_bench)
#   BENCH_REPETITIONS=9 bench/run.sh
#
# Repetitions of ours and of the baseline are interleaved at random so that a burst of load
# from elsewhere falls on both alike; ratios use medians.
set -euo pipefail
cd "$(dirname "$0")/.."

programs=("$@")
[ ${#programs[@]} -eq 0 ] && programs=(text_bench charset_bench)
repetitions=${BENCH_REPETITIONS:-5}
results=build-bench/results

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DBREVORA_BENCHMARKS=ON >/dev/null
cmake --build build-bench -j2 --target "${programs[@]}" >/dev/null

mkdir -p "$results"
rm -f "$results"/*.json
for program in "${programs[@]}"; do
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
