#!/usr/bin/env bash
# Installs what is missing, builds the Release and the ASan+UBSan flavours and
# runs every unit and end-to-end test in both.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for flavour in release sanitize; do
  "$top/scripts/build.sh" "$flavour"
  echo "== tests ($flavour)"
  ctest --test-dir "$top/build/$flavour" --output-on-failure -j"${CORVANE_JOBS:-$(nproc)}" || status=1
done
exit $status
