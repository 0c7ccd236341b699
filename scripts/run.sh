#!/usr/bin/env bash
# Installs what is missing, builds the server and runs it with the arguments
# given (default ":1").  Each display has a directory of its own under
# ${TMPDIR:-/tmp}/corvane-<uid>, "display<N>": the emulated monitor's picture
# goes there (CORVANE_MONITOR, monitor.png, with the text screen beside it in
# monitor-text.png) and, without a library directory of the user's (the
# environment variable CORVANE), so does the server's library: the
# configuration in scripts/default-library and the UniVBE driver file, at a
# short path (DOS paths are at most 80 characters).  A directory that a
# running server holds is never reused: a second start on the same display
# gets a fresh one, so it cannot overwrite the first one's log or picture.
# When the server ends with a failure, the end of its log is shown.
# CORVANE_BIN names a server binary to run instead of building one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${CORVANE_BIN:-}" ]; then
  "$top/scripts/setup.sh"
  "$top/scripts/build.sh" release
  CORVANE_BIN="$top/build/release/corvane"
fi
[ $# -eq 0 ] && set -- :1

display=1
for arg in "$@"; do
  if [[ $arg =~ ^:([0-9]+)$ ]]; then display=${BASH_REMATCH[1]}; fi
done

# The display's directory, held for as long as its server runs (the lock is
# inherited by the server).
base="${TMPDIR:-/tmp}/corvane-$(id -u)"
dir="$base/display$display"
mkdir -p "$dir"
exec {lock}>>"$dir/.lock"
if ! flock -n "$lock"; then
  exec {lock}>&-
  dir=$(mktemp -d "$base/display$display.XXXXXX")
  exec {lock}>>"$dir/.lock"
  flock -n "$lock"
fi

if [ -z "${CORVANE:-}" ]; then
  cp "$top/scripts/default-library/corvane.cfg" "$dir/corvane.cfg"
  cp "$top/platform/pc/univbe.drv" "$dir/univbe.drv"
  export CORVANE="$dir"
fi
export CORVANE_MONITOR="${CORVANE_MONITOR:-$dir/monitor.png}"
log="${CORVANE%/}/corvane.log"

echo "corvane: clients use DISPLAY=127.0.0.1:$display"
echo "corvane: log in $log"
echo "corvane: monitor picture in $CORVANE_MONITOR (the text screen in ${CORVANE_MONITOR%.png}-text.png)"
status=0
(
  echo "corvane: server process $BASHPID (kill -USR1 $BASHPID refreshes the picture; Ctrl+C or kill $BASHPID stops it)"
  exec "$CORVANE_BIN" "$@"
) || status=$?
if [ "$status" -ne 0 ]; then
  echo "corvane: the server ended with status $status; the end of $log:" >&2
  tail -n 20 "$log" >&2 2>/dev/null || echo "corvane: (the server wrote no log)" >&2
fi
exit "$status"
