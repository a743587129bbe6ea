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
#   scripts/with-private-display.sh [--screen WIDTHxHEIGHTxDEPTH] command [argument...]
#
# The screen is 1280x1024x24 unless given. The exit status is the command's
# own; 2 when the server cannot be started (the command has not run then).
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
stop_server() {
  stop_xvfb
  rm -rf "$dir"
}
trap stop_server EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

if ! start_xvfb "$dir" "$screen"; then
  echo "$me: the X server did not start (Xvfb -screen 0 $screen):" >&2
  cat "$dir/server.log" >&2
  exit 2
fi

DISPLAY=$xvfb_display
VANALUME_TEST_DISPLAY=$xvfb_display
XAUTHORITY=$xvfb_authority
export DISPLAY VANALUME_TEST_DISPLAY XAUTHORITY
status=0
"$@" || status=$?
stop_server
exit "$status"
