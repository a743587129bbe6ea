#!/bin/sh
# Runs a command in an X server of its own, gone when the command ends: a new
# Xvfb that picks a free display number itself (-displayfd, so that servers
# started at the same moment never take the same number), listens on no TCP
# port and admits only clients holding its cookie (an authority file of its
# own). The command runs once the server accepts clients, with DISPLAY and
# VANALUME_TEST_DISPLAY naming it and XAUTHORITY its authority file. The test
# programs open windows, take the focus and send keys only on the display
# named by VANALUME_TEST_DISPLAY; run without it, they leave every display
# alone, the user's desktop included (tests/support/PrivateDisplay.h).
#
# The server goes with the script, however the script ends: SIGHUP, SIGINT
# or SIGTERM ends the command (with SIGTERM) and the server at once; when the
# script is killed outright (SIGKILL, or ctest killing its process tree at a
# test's time limit), a watchdog of the server's does it and removes the
# server's files, its socket included. While it runs, the server holds the
# lock file of its display number, so that servers started by number keep
# off it (scripts/xvfb-server.sh).
#
#   scripts/with-private-display.sh [--screen WIDTHxHEIGHTxDEPTH] command [argument...]
#
# The screen is 1280x1024x24 unless given. The exit status is the command's
# own; 2 when the server cannot be started (the command has not run then);
# 128 + the signal's number when one of those signals ended the script.
set -eu
me=$(basename "$0")
usage() {
  echo "usage: $me [--screen WIDTHxHEIGHTxDEPTH] command [argument...]" >&2
  exit 2
}
screen=1280x1024x24
if [ "${1-}" = "--screen" ]; then
  [ $# -ge 2 ] || usage
  screen=$2
  shift 2
fi
[ $# -ge 1 ] || usage
for tool in Xvfb xauth; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$me: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 2
  fi
done

. "$(dirname "$0")/xvfb-server.sh"
dir=$(mktemp -d "${TMPDIR:-/tmp}/vanalume-display.XXXXXX")
xvfb_pid=
command_pid=
stop_server() {
  stop_xvfb
  rm -rf "$dir"
}
# A signal ends the command (with TERM: run in the background, as it is
# here, the command ignores SIGINT and SIGQUIT) and the server, at once.
# SIGKILL cannot be trapped: then the server's watchdog does the same
# (scripts/xvfb-server.sh).
on_signal() {
  trap - HUP INT TERM
  if [ -n "$command_pid" ]; then
    kill -TERM "$command_pid" 2>/dev/null || true
  fi
  exit "$1"
}
trap stop_server EXIT
trap 'on_signal 129' HUP
trap 'on_signal 130' INT
trap 'on_signal 143' TERM

if ! start_xvfb "$dir" "$screen"; then
  echo "$me: the X server did not start (Xvfb -screen 0 $screen):" >&2
  cat "$dir/server.log" >&2
  exit 2
fi

DISPLAY=$xvfb_display
VANALUME_TEST_DISPLAY=$xvfb_display
XAUTHORITY=$xvfb_authority
export DISPLAY VANALUME_TEST_DISPLAY XAUTHORITY
# The command runs in the background, so that a signal's trap runs while it
# runs (a trap waits for the command in the foreground to end, but runs at
# once during wait), with the script's standard input (a background
# command's is /dev/null).
{ command exec 3<&0; } 2>/dev/null || exec 3</dev/null
"$@" <&3 3<&- 9>&- &
command_pid=$!
exec 3<&-
xvfb_end_with_caller "$command_pid"
status=0
wait "$command_pid" || status=$?
command_pid=
stop_server
exit "$status"
