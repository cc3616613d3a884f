#!/bin/sh
# Runs the comparison benchmark and prints its figures and ratios.
# Usage: bench/compare/ratios.sh [build folder] [benchmark options...]
build=${1:-build}
[ $# -gt 0 ] && shift
exec "$build/bench/compare/bench_compare" --benchmark_min_time=0.3 "$@"
