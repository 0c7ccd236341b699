#!/usr/bin/env bash
# Installs what is missing, builds the server and runs it with the arguments
# given (default ":1").
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" release
[ $# -eq 0 ] && set -- :1
exec "$top/build/release/corvane" "$@"
