#!/bin/sh
# Runs the comparison benchmark (five repetitions each, the fastest counts)
# and prints its figures and the two ratios at the end.
# Usage: bench/compare/ratios.sh [build folder] [benchmark options...]
build=${1:-build}
[ $# -gt 0 ] && shift
exec "$build/bench/compare/bench_compare" --benchmark_min_time=0.2 \
    --benchmark_repetitions=5 "$@"
