#!/usr/bin/env bash
# Installs dependencies, builds everything and runs every test: the normal
# build (all tests, host tests included), then the concurrency tests under
# ThreadSanitizer and the fuzz tests under AddressSanitizer + UBSan, and last
# the two plug-in validators on the Release bundle (scripts/validate.sh) when
# they are present: $VANALUME_VALIDATORS, else ../shared/tools/validators
# beside the repository. Without them it says that they were skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANALUME_SANITIZER=thread
cmake --build build-tsan -j"$jobs" --target test_core test_plugin
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir build-tsan --output-on-failure -j"$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANALUME_SANITIZER=address
cmake --build build-asan -j"$jobs" --target test_core test_plugin
ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="print_stacktrace=1" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

./scripts/validate.sh --if-present
