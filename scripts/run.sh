#!/usr/bin/env bash
# Installs what is missing, builds what running needs and runs the server
# with the arguments given (default ":1"); "run.sh -help" prints the usage.
# Each display has a directory of its own under ${TMPDIR:-/tmp}/corvane-<uid>,
# "display<N>": the emulated monitor's picture goes there (CORVANE_MONITOR,
# monitor.png, with the text screen beside it in monitor-text.png) and,
# without a library directory of the user's (the environment variable
# CORVANE), so does the server's library: the configuration in
# scripts/default-library and the UniVBE driver file, at a short path (DOS
# paths are at most 80 characters).  A directory that a running server holds
# is never reused: a second start on the same display gets a fresh one, so it
# cannot overwrite the first one's log or picture.
# Once the server listens, the DISPLAY for clients is printed with the address
# it really listens on.  INT, TERM and HUP sent to this script are handed on
# to the server; when it has stopped its status is printed, and after a
# failure the end of its log.  CORVANE_BIN names a server binary to run
# instead of building one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# The build targets running needs: the server (the PEX stroke fonts join it
# here once they are built).
run_targets=(corvane)

help=0
for arg in "$@"; do
  [ "$arg" = -help ] && help=1
done

build() {
  "$top/scripts/setup.sh"
  "$top/scripts/build.sh" release "${run_targets[@]}"
}
if [ -z "${CORVANE_BIN:-}" ]; then
  if [ "$help" -eq 1 ]; then
    # The usage alone on the terminal; the build's lines only if it fails.
    built=$(build 2>&1) || { echo "$built" >&2; exit 1; }
  else
    build
  fi
  CORVANE_BIN="$top/build/release/corvane"
fi

if [ "$help" -eq 1 ]; then
  echo "usage: $0 [:<display>] [server option ...]   (the default display is :1)" >&2
  exec "$CORVANE_BIN" -help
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

# The signals this script takes are the server's: one that arrives before
# the server has started is handed on as soon as it has.
pid=""
pending=""
hand_on() {
  if [ -n "$pid" ]; then kill -s "$1" "$pid" 2>/dev/null || true; else pending=$1; fi
}
trap 'hand_on INT' INT
trap 'hand_on TERM' TERM
trap 'hand_on HUP' HUP

# True while the server runs (not yet ended, nor a zombie).
running() {
  local stat
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# The address of the server's own listening TCP socket for the display
# (port 6000 + display), read from /proc: the Network section's MyIP when
# the host has that address, else the loopback address.  The table is read
# by awk in large reads: it holds every socket of the host (thousands in
# TIME_WAIT on a busy one), and a shell reads a /proc file a byte a call,
# each call walking the table again.
listening_address() {
  local port inodes=" " fd link inode hex
  port=$(printf '%04X' $((6000 + display)))
  for fd in "/proc/$pid/fd/"*; do
    link=$(readlink "$fd" 2>/dev/null) || continue
    [[ $link =~ ^socket:\[([0-9]+)\]$ ]] && inodes+="${BASH_REMATCH[1]} "
  done
  while read -r hex inode; do
    [[ $inodes == *" $inode "* ]] || continue
    printf '%d.%d.%d.%d\n' "0x${hex:6:2}" "0x${hex:4:2}" "0x${hex:2:2}" "0x${hex:0:2}"
    return 0
  done < <(awk -v port="$port" '$4 == "0A" && substr($2, index($2, ":") + 1) == port {
             print substr($2, 1, index($2, ":") - 1), $10 }' "/proc/$pid/net/tcp" 2>/dev/null)
  return 1
}

echo "corvane: log in $log"
echo "corvane: monitor picture in $CORVANE_MONITOR (the text screen in ${CORVANE_MONITOR%.png}-text.png)"
"$CORVANE_BIN" "$@" &
pid=$!
echo "corvane: server process $pid (kill -USR1 $pid refreshes the picture; Ctrl+C or kill $$ stops it)"
[ -n "$pending" ] && hand_on "$pending"

while running; do
  if address=$(listening_address); then
    echo "corvane: clients use DISPLAY=$address:$display"
    break
  fi
  sleep 0.05
done
# A signal ends a wait early: wait again until the server has ended.
while running; do wait "$pid" || true; done
status=0
wait "$pid" || status=$?

if [ "$status" -ne 0 ]; then
  echo "corvane: the server ended with status $status; the end of $log:" >&2
  tail -n 20 "$log" >&2 2>/dev/null || echo "corvane: (the server wrote no log)" >&2
else
  echo "corvane: the server ended with status 0"
fi
exit "$status"
