#!/usr/bin/env bash
# Installs what is missing, builds the server and runs it with the arguments
# given (default ":1").  Without a library directory of the user's (the
# environment variable CORVANE) the server gets the default one: the
# configuration in scripts/default-library and the UniVBE driver file,
# copied to a short path (DOS paths are at most 80 characters).  The
# emulated monitor's picture goes to CORVANE_MONITOR, by default a PNG in
# that directory, written on SIGUSR1 and at exit.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" release
[ $# -eq 0 ] && set -- :1

display=1
for arg in "$@"; do
  if [[ $arg =~ ^:([0-9]+)$ ]]; then display=${BASH_REMATCH[1]}; fi
done

if [ -z "${CORVANE:-}" ]; then
  CORVANE="${TMPDIR:-/tmp}/corvane-$(id -u)"
  mkdir -p "$CORVANE"
  cp "$top/scripts/default-library/corvane.cfg" "$CORVANE/corvane.cfg"
  cp "$top/platform/pc/univbe.drv" "$CORVANE/univbe.drv"
  export CORVANE
fi
export CORVANE_MONITOR="${CORVANE_MONITOR:-$CORVANE/monitor.png}"

echo "corvane: clients use DISPLAY=127.0.0.1:$display"
echo "corvane: log in $CORVANE/corvane.log"
echo "corvane: monitor picture in $CORVANE_MONITOR (refresh it with: kill -USR1 $$)"
exec "$top/build/release/corvane" "$@"
