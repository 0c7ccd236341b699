#!/usr/bin/env bash
# Configures and builds one flavour: "release" (default) or "sanitize"; the
# targets named after it (for example "corvane"), or everything.
# CORVANE_JOBS limits the parallel compile jobs (default: every core).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-release}
[ $# -gt 0 ] && shift
case "$flavour" in
  release)  dir="$top/build/release";  opts=(-DCMAKE_BUILD_TYPE=Release) ;;
  sanitize) dir="$top/build/sanitize"; opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON) ;;
  *) echo "usage: $0 [release|sanitize] [target ...]" >&2; exit 2 ;;
esac
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
cmake -S "$top" -B "$dir" -G Ninja "${opts[@]}" >/dev/null
cmake --build "$dir" -j"${CORVANE_JOBS:-$(nproc)}" "${targets[@]}"
