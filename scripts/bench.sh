#!/usr/bin/env bash
# Builds the Release flavour and runs the benchmark suite: the in-process
# benchmarks (bench/*.cpp) and the whole server (x_wire_bench, x11perf);
# every figure is printed beside its floor measured in the same run.
# Arguments go to the benchmark program (for example --benchmark_filter=Fill).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh" release >/dev/null
exec /usr/bin/python3 "$top/bench/bench_report.py" "$top/build/release" "$@"
