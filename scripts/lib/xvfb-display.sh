#!/usr/bin/env bash
# xvfb-display.sh [-s SERVER_ARGS] COMMAND...: runs COMMAND under a virtual
# display (Xvfb) of its own, with DISPLAY and XAUTHORITY set for it, and
# stops the display when COMMAND ends. Exit status: COMMAND's (2 when the
# display does not start). SERVER_ARGS are more Xvfb arguments, one string
# ("-screen 0 2560x1024x24").
#
# The server takes the first display number free on the machine itself
# (Xvfb's -displayfd) and tells it here: no number is chosen beforehand.
# A display's listening socket is an abstract one, in the network namespace,
# which the new roots of scripts/lib/fresh-root.sh share with the machine
# and with one another, while each has a /tmp of its own: a number chosen
# from /tmp's lock files (xvfb-run -a) was the same in two runs at once, and
# the second server ended with "Cannot establish any listening sockets".
# The server binds each number's socket itself, so two servers started at
# the same moment never take the same one. Its clients need the cookie in
# XAUTHORITY: a program of another run cannot draw on this display. The
# server does not reset when its last client leaves: a client that came in
# during the reset had its connection dropped, or waited for it (seen when
# one client follows another at once).
set -euo pipefail
server_args=()
if [[ ${1:-} == -s ]]; then
  (($# >= 2)) || { echo "usage: xvfb-display.sh [-s SERVER_ARGS] COMMAND..." >&2; exit 2; }
  read -r -a server_args <<<"$2"
  shift 2
fi
(($#)) || { echo "usage: xvfb-display.sh [-s SERVER_ARGS] COMMAND..." >&2; exit 2; }
for tool in Xvfb xauth; do
  command -v "$tool" >/dev/null || { echo "xvfb-display: no $tool here (scripts/install-deps.sh --windows installs it)" >&2; exit 2; }
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/xvfb-display.XXXXXX")
server=""
stop() {
  # The server's sockets go with it: its number is free again on return.
  if [[ -n $server ]] && kill "$server" 2>/dev/null; then
    local tenths
    for ((tenths = 0; tenths < 50; tenths++)); do
      kill -0 "$server" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The server reads every cookie of its file, whatever display an entry names;
# the clients look for the entry of their display, added once it is known.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
export XAUTHORITY=$dir/Xauthority
: >"$XAUTHORITY"
xauth -q add :0 . "$cookie"
mkfifo "$dir/display"
Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -noreset "${server_args[@]}" \
  3>"$dir/display" </dev/null >"$dir/server.log" 2>&1 &
server=$!
# The number comes once the server listens; an end of file if it stops first.
number=""
read -r -t 60 number <"$dir/display" || true
if ! [[ $number =~ ^[0-9]+$ ]] || ! kill -0 "$server" 2>/dev/null; then
  echo "xvfb-display: the virtual display did not start${number:+ (it said \"$number\")}; the end of its output:" >&2
  tail -n 20 "$dir/server.log" | sed 's/^/  /' >&2
  exit 2
fi
xauth -q add ":$number" . "$cookie"
export DISPLAY=:$number
rc=0
"$@" || rc=$?
exit "$rc"
