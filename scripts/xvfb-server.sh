# Sourced by scripts/with-private-display.sh and scripts/test.sh: starts an
# Xvfb of the caller's own and stops it.
#
#   start_xvfb FOLDER SCREEN [Xvfb argument...]
#
# The server picks a free display number itself (-displayfd, so that servers
# started at the same moment never take the same number), listens on no TCP
# port and admits only clients holding its cookie, kept in FOLDER/authority.
# It returns once the server accepts clients, with xvfb_display (":N") and
# xvfb_authority set; xvfb_pid is set as soon as the server has started, so
# that a trap can stop it. Returns 1 when the server did not start; its
# output is in FOLDER/server.log either way.
start_xvfb() {
  _xvfb_dir=$1
  _xvfb_screen=$2
  shift 2
  # The server takes every cookie of its authority file, whatever display
  # number an entry names; the clients look theirs up by the number, which
  # is known only once the server has chosen it.
  xvfb_authority=$_xvfb_dir/authority
  _xvfb_cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  : >"$xvfb_authority"
  xauth -q -f "$xvfb_authority" add :0 . "$_xvfb_cookie"
  # The server writes its display number to the descriptor once it accepts
  # clients; the pipe ends without a number when it could not start.
  mkfifo "$_xvfb_dir/number"
  Xvfb -displayfd 3 -nolisten tcp -auth "$xvfb_authority" -screen 0 "$_xvfb_screen" "$@" \
    3>"$_xvfb_dir/number" >"$_xvfb_dir/server.log" 2>&1 &
  xvfb_pid=$!
  _xvfb_number=
  read -r _xvfb_number <"$_xvfb_dir/number" || true
  case $_xvfb_number in
    '' | *[!0-9]*) return 1 ;;
  esac
  xauth -q -f "$xvfb_authority" add ":$_xvfb_number" . "$_xvfb_cookie"
  xvfb_display=:$_xvfb_number
}

# Stops the server start_xvfb started, if it runs, and waits for its end.
stop_xvfb() {
  if [ -n "${xvfb_pid-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  fi
}
