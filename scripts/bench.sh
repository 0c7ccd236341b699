#!/usr/bin/env bash
# Builds the Release flavour and runs the benchmarks; every figure is printed
# beside its floor measured in the same run.  Arguments go to the benchmark
# program (for example --benchmark_filter=Fill).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh" release >/dev/null
exec "$top/build/release/bench/corvane_bench" "$@"
