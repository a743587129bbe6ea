#!/usr/bin/env bash
# Installs dependencies, builds everything and runs every test: the normal
# build (all tests, host tests included); the editor's and the host's tests
# once more on a small screen (1366 x 768, in an X server of their own); when
# run as root, the read-only preset test once more as an unprivileged user
# (as root it skips itself);
# the core's tests at each kernel level; then the concurrency tests under
# ThreadSanitizer and the fuzz tests under AddressSanitizer + UBSan, and last
# the two plug-in validators on the Release bundle (scripts/validate.sh) when
# they are present: $VANALUME_VALIDATORS, else the nearest
# shared/tools/validators in a folder above the repository or, for a clone of
# a local repository, above the repository it was cloned from
# (scripts/validate.sh --where). Without them it says that they were skipped.
# Everything after the first build runs with DISPLAY naming a stand-in for
# the desktop's display; the script fails if any program it started reached
# the stand-in, admitted or refused (programs from outside it are listed).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

if [ "${1-}" != --after-build ]; then
  ./scripts/install-deps.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build build -j"$jobs"
  # The rest (this script once more, with --after-build) runs in a session
  # of its own with DISPLAY naming a stand-in for the desktop's display, and
  # fails if any program of its reached the stand-in, admitted or refused
  # (scripts/with-stand-in-display.sh). No test connects to the display of
  # the desktop it is started from; the stand-in takes the lowest free
  # display number, :0 where no desktop runs (as on CI), and so also stands
  # where JUCE goes when DISPLAY is unset or empty.
  exec ./scripts/with-stand-in-display.sh "$BASH" scripts/test.sh --after-build
fi

ctest --test-dir build --output-on-failure -j"$jobs"

# The editor's and the host's test programs once more, whole, on a small
# screen, as on a laptop: each in an X server of its own of 1366 x 768, which
# it may use (DISPLAY names it), its window tests one after another there.
# Nothing of the editor may depend on the screen it runs on but what its
# window tests ask for; any failure fails the script, and so does any skipped
# test, a window test or another: a skipped test is a check that did not run
# (the window tests skip only when they have no display). The match finds
# gtest's "[  SKIPPED ]" also in colour (GTEST_COLOR=yes puts a colour code
# before it).
small_screen_tests() {
  local program out
  out="$(mktemp -t vanalume-small-screen.XXXXXX)"
  for program in test_ui test_host; do
    echo "$program on a 1366 x 768 screen (an X server of its own):"
    if ! ./scripts/with-private-display.sh --screen 1366x768x24 "build/tests/$program" --gtest_brief=1 2>&1 |
         tee "$out"; then
      echo "$program: FAILED on a 1366 x 768 screen" >&2
      rm -f "$out"
      return 1
    fi
    if grep -q '\[  SKIPPED \]' "$out"; then
      echo "$program: FAILED on a 1366 x 768 screen: tests skipped there did not run" >&2
      rm -f "$out"
      return 1
    fi
  done
  rm -f "$out"
}
small_screen_tests

# A read-only preset must not be replaced. The superuser may write any file,
# so as root the test skips itself; run as root (as on CI), it runs here once
# more as the unprivileged user nobody, from a copy of the test program in a
# private folder that user can reach, with that folder as its home, and must
# pass there: a skip or a failure fails the script.
readonly_preset_test() {
  local test=PresetFiles.ReadOnlyPresetIsNotReplaced user=nobody
  [ "$(id -u)" -eq 0 ] || return 0  # ctest above ran it unprivileged already
  local group
  if ! group="$(id -gn "$user" 2>/dev/null)"; then
    echo "$test: NOT RUN unprivileged: this machine has no user '$user' (as root the test skips itself)"
    return 0
  fi
  if ! setpriv --reuid="$user" --regid="$group" --clear-groups true 2>/dev/null; then
    echo "$test: NOT RUN unprivileged: cannot switch to the user '$user' here (as root the test skips itself)"
    return 0
  fi
  local dir status=0 out
  dir="$(mktemp -d /tmp/vanalume-unprivileged.XXXXXX)"
  install -m 755 build/tests/test_plugin "$dir/test_plugin"
  mkdir "$dir/home"
  chown "$user:$group" "$dir/home"
  chmod 755 "$dir"
  echo "$test as the unprivileged user $user (uid $(id -u "$user")):"
  out="$(setpriv --reuid="$user" --regid="$group" --clear-groups \
           env -i PATH=/usr/bin:/bin HOME="$dir/home" TMPDIR="$dir/home" LANG=C.UTF-8 \
           "$dir/test_plugin" --gtest_filter="$test" 2>&1)" || status=$?
  rm -rf "$dir"
  printf '%s\n' "$out"
  if [ "$status" -ne 0 ] || [[ $out == *"[  SKIPPED ]"* ]] || [[ $out != *"[  PASSED  ] 1 test."* ]]; then
    echo "$test: FAILED as $user (exit status $status, or skipped, or not run)" >&2
    return 1
  fi
  echo "$test: passed as $user"
}
readonly_preset_test

# The core's tests once more at each kernel level this processor has
# (VANALUME_CORE_ISA), so that every vector variant runs, not only the best.
flags=" $(grep -m1 '^flags' /proc/cpuinfo || true) "
cpu_has() { [[ $flags == *" $1 "* ]]; }
levels="baseline"
if cpu_has avx2 && cpu_has fma; then
  levels="$levels avx2"
  if cpu_has avx512f && cpu_has avx512vl; then levels="$levels avx512"; fi
fi
for level in $levels; do
  echo "Core tests at kernel level $level"
  VANALUME_CORE_ISA=$level ctest --test-dir build --output-on-failure -j"$jobs" -L '^core$'
done

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANALUME_SANITIZER=thread
cmake --build build-tsan -j"$jobs" --target test_core test_plugin
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir build-tsan --output-on-failure -j"$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANALUME_SANITIZER=address
cmake --build build-asan -j"$jobs" --target test_core test_plugin
ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="print_stacktrace=1" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

./scripts/validate.sh --if-present
