# Sourced by scripts/with-private-display.sh and
# scripts/with-stand-in-display.sh: starts an Xvfb of the caller's own and
# stops it, also when the caller is killed.
#
#   start_xvfb FOLDER SCREEN [Xvfb argument...]
#   xvfb_end_with_caller PID
#   stop_xvfb
#
# The server picks a free display number itself (-displayfd, so that servers
# started at the same moment never take the same number), listens on no TCP
# port and admits only clients holding its cookie, kept in FOLDER/authority.
# start_xvfb returns once the server accepts clients, with xvfb_display
# (":N") and xvfb_authority set; xvfb_pid is set as soon as the server has
# started, so that a trap can stop it. Returns 1 when the server did not
# start; its output is in FOLDER/server.log either way (which the caller may
# make a named pipe that it reads). stop_xvfb stops the server and waits for
# its end; FOLDER is the caller's to remove.
#
# The lock file. X servers started by number (Xvfb :N, xvfb-run) write
# /tmp/.XN-lock, holding the server's process id as ten right-aligned digits
# and a newline, and keep off a number whose lock file names a live process
# (Xvfb :N stops with "Server is already active for display N"; xvfb-run -a
# takes the next number). A -displayfd server neither writes nor reads one,
# so start_xvfb writes it for the server, as those servers do: whole or not
# at all (a temporary file linked into place), taking over a lock file that
# is not whole or whose process has ended; a lock file that names another
# live process is left as it is (it keeps those servers off the number all
# the same). stop_xvfb removes the lock file if it still names the server.
#
# The watchdog. start_xvfb starts a watchdog in a session of its own, not a
# child of the caller, so that it outlives the caller whatever ends it: a
# signal, SIGKILL included, or the kill of the caller's whole process tree
# (as ctest does at a test's time limit). It reads a pipe that the caller
# holds open as descriptor 9; when that pipe closes without stop_xvfb, it
# sends TERM to the process named with xvfb_end_with_caller (if any), stops
# the server (TERM, KILL after 5 s) and removes the server's lock file, the
# socket the server made (/tmp/.X11-unix/XN, which a killed server leaves)
# and FOLDER. So the caller must start no program that outlives it with
# descriptor 9 open: start_xvfb starts the server without it; start others
# with 9>&-.

# Shared by stop_xvfb and the watchdog.
_xvfb_shared='
# The start time (clock ticks after boot) of process $1 while it runs (not a
# zombie); nothing for a process that has ended.
_xvfb_started() {
  _xvfb_stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  set -f
  set -- ${_xvfb_stat##*") "}
  set +f
  [ "$1" = Z ] || echo "${20}"
}
# Once server $2 (display number $1) has ended: removes its lock file if it
# still names the server, and the socket it made ($3: its "inode path" as
# ls -di prints it) if the server left it there.
_xvfb_release() {
  [ -n "$1" ] || return 0
  if [ -n "$3" ] && [ "$(ls -di "/tmp/.X11-unix/X$1" 2>/dev/null)" = "$3" ]; then
    rm -f "/tmp/.X11-unix/X$1"
  fi
  if [ "$(cat "/tmp/.X$1-lock" 2>/dev/null)" = "$(printf "%10d" "$2")" ]; then
    rm -f "/tmp/.X$1-lock"
  fi
}
'
eval "$_xvfb_shared"

# Run, with the code in _xvfb_code, as
#   sh -c 'eval "$_xvfb_code"' xvfb-watchdog FOLDER PIPE
# Its input is the pipe's reading end alone, opened after a reading and
# writing end, which it then closes: so the opening never waits for a writer
# that may never come. A pipe already removed (the caller has stopped) ends it.
_xvfb_watchdog='
folder=$1
[ -p "$2" ] || exit 0
exec 3<>"$2" <"$2" 3>&-
server= server_start= command= command_start= number= socket=
while read -r what value; do
  case $what in
    server) server=$value; server_start=$(_xvfb_started "$value") ;;
    display) number=$value; socket=$(ls -di "/tmp/.X11-unix/X$value" 2>/dev/null) ;;
    command) command=$value; command_start=$(_xvfb_started "$value") ;;
    stopped) exit 0 ;;
  esac
done
# The caller has ended without stopping the server. Only processes that
# still run since the times read above are signalled, not later ones that
# took their numbers.
if [ -n "$command_start" ] && [ "$(_xvfb_started "$command")" = "$command_start" ]; then
  kill -TERM "$command" 2>/dev/null
fi
if [ -n "$server_start" ]; then
  tries=0
  while [ "$(_xvfb_started "$server")" = "$server_start" ]; do
    if [ "$tries" -eq 0 ]; then
      kill -TERM "$server" 2>/dev/null
    elif [ "$tries" -eq 50 ]; then
      kill -KILL "$server" 2>/dev/null
    fi
    tries=$((tries + 1))
    sleep 0.1
  done
fi
_xvfb_release "$number" "$server" "$socket"
rm -rf "$folder"
'

start_xvfb() {
  _xvfb_dir=$1
  _xvfb_screen=$2
  shift 2
  _xvfb_number=
  _xvfb_socket=
  if ! command -v setsid >/dev/null 2>&1; then
    echo "setsid (util-linux) is missing: no watchdog for the X server" >"$_xvfb_dir/server.log"
    return 1
  fi
  _xvfb_pipe=$_xvfb_dir/watchdog
  mkfifo "$_xvfb_pipe"
  exec 9<>"$_xvfb_pipe"
  (_xvfb_code=$_xvfb_shared$_xvfb_watchdog setsid sh -c 'eval "$_xvfb_code"' xvfb-watchdog \
     "$_xvfb_dir" "$_xvfb_pipe" </dev/null >/dev/null 2>&1 9>&- &)
  # The server takes every cookie of its authority file, whatever display
  # number an entry names; the clients look theirs up by the number, which
  # is known only once the server has chosen it.
  xvfb_authority=$_xvfb_dir/authority
  _xvfb_cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  : >"$xvfb_authority"
  xauth -q -f "$xvfb_authority" add :0 . "$_xvfb_cookie"
  # The server writes its display number to the descriptor once it accepts
  # clients; the pipe ends without a number when it could not start. The
  # watchdog learns the server's process id before the server starts.
  mkfifo "$_xvfb_dir/number"
  (
    read -r _xvfb_self _ </proc/self/stat
    echo "server $_xvfb_self" >&9
    exec Xvfb -displayfd 3 -nolisten tcp -auth "$xvfb_authority" -screen 0 "$_xvfb_screen" "$@" \
      3>"$_xvfb_dir/number" >"$_xvfb_dir/server.log" 2>&1 9>&-
  ) &
  xvfb_pid=$!
  read -r _xvfb_number <"$_xvfb_dir/number" || true
  case $_xvfb_number in
    '' | *[!0-9]*) _xvfb_number=; return 1 ;;
  esac
  _xvfb_socket=$(ls -di "/tmp/.X11-unix/X$_xvfb_number" 2>/dev/null) || true
  echo "display $_xvfb_number" >&9
  _xvfb_lock "$_xvfb_number" "$xvfb_pid"
  xauth -q -f "$xvfb_authority" add ":$_xvfb_number" . "$_xvfb_cookie"
  xvfb_display=:$_xvfb_number
}

# Writes the lock file of display $1 for server $2 (see above).
_xvfb_lock() {
  _xvfb_lockfile=/tmp/.X$1-lock
  _xvfb_temporary=$(mktemp /tmp/.tX"$1"-lock.XXXXXX)
  printf '%10d\n' "$2" >"$_xvfb_temporary"
  chmod 444 "$_xvfb_temporary"
  _xvfb_tries=0
  while ! ln "$_xvfb_temporary" "$_xvfb_lockfile" 2>/dev/null; do
    _xvfb_tries=$((_xvfb_tries + 1))
    [ "$_xvfb_tries" -le 3 ] || break
    # A lock file that is not whole (ten characters and a newline), or whose
    # process has ended, is taken over, as the X servers do; one naming a
    # live process (or a zombie: the servers' kill(pid, 0) counts it) stays.
    _xvfb_holder=$(cat "$_xvfb_lockfile" 2>/dev/null) || continue
    case $_xvfb_holder in
      *[!\ 0-9]*) _xvfb_holder= ;;
    esac
    _xvfb_holder_pid=${_xvfb_holder##* }
    if [ "${#_xvfb_holder}" -eq 10 ] && [ -n "$_xvfb_holder_pid" ] && [ -d "/proc/$_xvfb_holder_pid" ]; then
      break
    fi
    rm -f "$_xvfb_lockfile"
  done
  rm -f "$_xvfb_temporary"
}

# Tells the watchdog to send TERM to process $1 should the caller end
# without stop_xvfb (the command the server is for).
xvfb_end_with_caller() {
  echo "command $1" >&9
}

# Stops the server start_xvfb started, if it runs, waits for its end, removes
# its lock file (and its socket, if it left it) and lets the watchdog go.
stop_xvfb() {
  if [ -n "${xvfb_pid-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    _xvfb_release "${_xvfb_number-}" "$xvfb_pid" "${_xvfb_socket-}"
    xvfb_pid=
  fi
  if [ -n "${_xvfb_pipe-}" ]; then
    rm -f "$_xvfb_pipe"
    echo stopped >&9
    exec 9>&-
    _xvfb_pipe=
  fi
}
