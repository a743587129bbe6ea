#!/bin/sh
# Runs a command in an X server of its own: a new Xvfb (through xvfb-run -a,
# which picks a free display number), gone when the command ends. The test
# programs open windows, take the focus and send keys only on the display
# named by VANALUME_TEST_DISPLAY, which this script sets to that server; run
# without it, they leave every display alone, the user's desktop included.
#
#   scripts/with-private-display.sh [--screen WIDTHxHEIGHTxDEPTH] command [argument...]
#
# The screen is 1280x1024x24 unless given.
set -eu
screen=1280x1024x24
if [ "${1-}" = "--screen" ]; then
  screen=$2
  shift 2
fi
if [ "${1-}" = "--inside" ]; then
  # Inside xvfb-run: DISPLAY names the new server.
  shift
  VANALUME_TEST_DISPLAY=$DISPLAY
  export VANALUME_TEST_DISPLAY
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 $screen" "$0" --inside "$@"
