#!/usr/bin/env bash
# Installs dependencies, builds everything and runs every test: the normal
# build (all tests, host tests included), then the concurrency tests under
# ThreadSanitizer and the fuzz tests under AddressSanitizer + UBSan, and last
# the two plug-in validators on the Release bundle (scripts/validate.sh) when
# they are present: $VANALUME_VALIDATORS, else the nearest
# shared/tools/validators in a folder above the repository. Without them it
# says that they were skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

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
