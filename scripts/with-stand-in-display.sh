#!/usr/bin/env bash
# Runs a command with DISPLAY naming a stand-in for the desktop's display, and
# fails if any program of the command's reached the stand-in, whether the
# stand-in admitted it or refused it. scripts/test.sh runs everything after
# its build so: no test may connect to the display of the desktop it is
# started from.
#
#   scripts/with-stand-in-display.sh command [argument...]
#
# The stand-in is an Xvfb of its own (scripts/xvfb-server.sh) that logs every
# client (-audit 4: "client N connected from local host ( uid=U gid=G pid=P )",
# or "rejected from"). It admits the clients holding its cookie (XAUTHORITY
# names it for the command) and refuses the others: a program with the cookie
# of another server (its XAUTHORITY) or none (env -i) is refused, and is
# still one of the command's. It takes the lowest free display number, :0
# where no desktop runs (as on CI), and so also stands where JUCE goes when
# DISPLAY is unset or empty.
#
# The command runs in a session of its own. As each client's line comes from
# the server, a watcher looks the client's process up in /proc, at once: a
# refused client ends soon after. A client is one of the command's unless
# shown otherwise:
#   - its session is the command's: one of the command's (env -i and process
#     groups leave a process's session as it is);
#   - its session began before the command (its leader runs and started
#     earlier, or it is session 0): not one of the command's, whose programs
#     are in the command's session or in sessions they began themselves;
#   - else its parents are followed up to the command (one of the command's)
#     or to the first process that started before the command: that process
#     is the client itself, or one that is neither init nor a forebear of this
#     script (which adopt the orphans of the command's programs): not one of
#     the command's. Otherwise it cannot be told, and counts as the
#     command's, as does a client that has ended (or whose parent has)
#     before it could be looked up, or whose line names no process.
# Clients not of the command's are listed; the others fail the script.
#
# Exit status: the command's when it failed; else 1 when a program of the
# command's reached the stand-in; 2 when the stand-in did not start;
# 128 + the signal's number when SIGHUP, SIGINT or SIGTERM ended the script
# (it sends the signal on to the command's process group first).
set -euo pipefail
me="$(basename "$0")"
if [ $# -lt 1 ]; then
  echo "usage: $me command [argument...]" >&2
  exit 2
fi
for tool in Xvfb xauth perl setsid; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$me: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 2
  fi
done

# The watcher, in Perl: a shell's loop came too late (a refused xdpyinfo had
# always ended before the shell looked it up; before Perl, seldom). It reads
# the server's output from its standard input, copies it to the file named
# by its first argument, and writes each client's verdict ("run: why" or
# "outside: why") and line to the file named by its second; the other
# arguments are the adopters (below). Descriptor 3 brings the line
# "run PID START" (the command's process id and start time) once the command
# has started; until then, clients wait (none of the command's can come
# earlier). It writes "ready" to its standard output once it runs.
# shellcheck disable=SC2016
watcher_code='
use strict;
use warnings;
my ($output, $clients, @adopters) = @ARGV;
my %adopter = map { $_ => 1 } @adopters;
my ($run, $run_start);

# Parent, session and start time (clock ticks after boot) of a process;
# nothing once it has ended (a zombie still has them).
sub process {
  my ($pid) = @_;
  open(my $stat, "<", "/proc/$pid/stat") or return;
  my $line = <$stat>;
  return unless defined $line;
  $line =~ s/^.*\) //s;
  my @field = split " ", $line;
  return { parent => $field[1], session => $field[3], start => $field[19] };
}

sub verdict {
  my ($pid) = @_;
  return "run: the line names no process" unless defined $pid;
  my $client = process($pid) or return "run: process $pid ended before it could be looked up";
  my $session = $client->{session};
  return "run: process $pid is in the session of the command" if $session == $run;
  return "outside: process $pid is in session 0, which no program of the command can join"
    if $session == 0;
  my $leader = process($session);
  return "outside: the session of process $pid began before the command"
       . " (its leader, process $session, started earlier)"
    if $leader && $leader->{start} < $run_start;
  my ($id, $child) = ($pid, undef);
  while (1) {
    return "run: process $pid was started by the command" if $id == $run;
    my $it = process($id)
      or return "run: cannot tell: process $id, a forebear of process $pid, ended before it could be looked up";
    if ($it->{start} < $run_start) {
      return "outside: process $pid started before the command" unless defined $child;
      return "run: cannot tell: " . ($child == $pid ? "process $pid" : "process $child, a forebear of process $pid,")
           . " started after the command as a child of process $id, which adopts the orphans of the programs"
           . " of the command"
        if $adopter{$id};
      return "outside: process $pid descends from process $id, which started before the command";
    }
    return "run: cannot tell: process $id has no parent" if $it->{parent} <= 0;
    ($child, $id) = ($id, $it->{parent});
  }
}

# The command and its start time, once it has started; process 0 started at
# 0 (nothing before it) if the line never comes.
sub command_started {
  return if defined $run;
  my $line = <STDIN3>;
  ($run, $run_start) = defined $line && $line =~ /^run (\d+) (\d+)$/ ? ($1, $2) : (0, 0);
}

open(STDIN3, "<&=", 3) or die "descriptor 3: $!\n";
open(my $copy, ">", $output) or die "$output: $!\n";
open(my $verdicts, ">", $clients) or die "$clients: $!\n";
$copy->autoflush(1);
$verdicts->autoflush(1);
$| = 1;
print "ready\n";
while (my $line = <STDIN>) {
  print $copy $line;
  next unless $line =~ / (?:connected|rejected) from /;
  chomp $line;
  command_started();
  my ($pid) = $line =~ / pid=(\d+) /;
  print $verdicts verdict($pid), "\t", $line, "\n";
}
'

. "$(dirname "$0")/xvfb-server.sh"
decoy="$(mktemp -d -t vanalume-decoy.XXXXXX)"
xvfb_pid=
run=
watcher=
trap 'stop_xvfb; rm -rf "$decoy"' EXIT

# A process's fields in /proc/PID/stat after its name, in stat_fields
# (builtins only: no time lost in a fork).
read_stat() {
  local line
  { read -r line <"/proc/$1/stat"; } 2>/dev/null || return 1
  read -r -a stat_fields <<<"${line##*) }"
}

# The processes that adopt the orphans of the command's programs: init and
# the subreapers among this script's forebears (which of them are subreapers
# /proc does not tell).
adopters=(1)
process=$$
while [ "$process" -gt 1 ] && read_stat "$process"; do
  adopters+=("$process")
  process="${stat_fields[1]}"
done

# The server writes its output into a pipe (its server.log) that the watcher
# reads; the command's start comes through a pipe that this script holds
# open (descriptor 8) until the end. The watcher's "ready" and its end come
# through descriptor 7.
mkfifo "$decoy/server.log" "$decoy/command"
exec 8<>"$decoy/command"
exec 7< <(exec perl -e "$watcher_code" "$decoy/output" "$decoy/clients" "${adopters[@]}" \
            <"$decoy/server.log" 3<"$decoy/command" 8>&- 9>&-)
watcher=$!

# Lets the watcher finish once the server has ended.
watcher_done() {
  exec 8>&-
  while read -r -u 7 _; do :; done
  exec 7<&-
  watcher=
}

if ! start_xvfb "$decoy" 1280x1024x24 -audit 4; then
  echo "$me: the stand-in for the desktop's display did not start:" >&2
  stop_xvfb
  # A server that never opened its output leaves the watcher waiting for it.
  exec 6<>"$decoy/server.log" 6>&-
  watcher_done
  cat "$decoy/output" >&2
  exit 2
fi
if ! read -r -u 7 _; then
  echo "$me: the watcher of the stand-in's clients did not start" >&2
  exit 2
fi
export DISPLAY="$xvfb_display" XAUTHORITY="$xvfb_authority"
unset VANALUME_TEST_DISPLAY
echo "A stand-in for the desktop's display at $DISPLAY (no test may connect to it)"
if [ "$DISPLAY" != ":0" ]; then
  echo "  (:0 is taken, by a desktop presumably: programs falling back to :0 are not seen here)"
fi

# Stops the stand-in, lets the watcher finish, and lists the clients:
# false when one was the command's.
report() {
  stop_xvfb
  if [ -n "$watcher" ]; then watcher_done; fi
  local clients="$decoy/clients"
  [ -f "$clients" ] || : >"$clients"
  if grep -q '^outside: ' "$clients"; then
    echo "Programs from outside the command reached the stand-in for the desktop's display ($(grep -c '^outside: ' "$clients")):"
    grep '^outside: ' "$clients" | sed 's/^outside: /  /; s/\t/\n    /'
  fi
  if grep -q '^run: ' "$clients"; then
    echo "FAILED: programs of the command reached the stand-in for the desktop's display (DISPLAY=$DISPLAY), admitted or refused ($(grep -c '^run: ' "$clients")); the first:" >&2
    grep '^run: ' "$clients" | head -n 20 | sed 's/^run: /  /; s/\t/\n    /' >&2
    return 1
  fi
  echo "No program of the command reached the stand-in for the desktop's display."
}

# A signal goes on to the command's process group (where a terminal's would
# have gone: the command has no terminal), and ends this script at once.
on_signal() {
  trap - HUP INT TERM
  if [ -n "$run" ]; then
    kill -s "$1" -- "-$run" 2>/dev/null || true
  fi
  report || true
  exit "$2"
}
trap 'on_signal HUP 129' HUP
trap 'on_signal INT 130' INT
trap 'on_signal TERM 143' TERM

# Run in the background, the command would ignore SIGINT and SIGQUIT (bash
# sets them so for it): it gets them as this script got them. (setsid -w:
# should setsid have to fork to begin the session, it waits for the command.)
(
  trap - INT QUIT
  exec setsid -w "$@" <&0 7<&- 8>&- 9>&-
) &
run=$!
run_start=0
if read_stat "$run"; then run_start="${stat_fields[19]}"; fi
echo "run $run $run_start" >&8
xvfb_end_with_caller "$run"

status=0
wait "$run" || status=$?
run=
if ! report; then
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
