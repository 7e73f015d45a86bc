#!/usr/bin/env bash
# Builds the state race test with clang under ThreadSanitizer into build-tsan/ and runs it:
# saves and loads on one thread while processBlock runs on another. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${TSAN_JOBS:-$(nproc)}"
flags="-fsanitize=thread -fno-omit-frame-pointer -O1 -gline-tables-only -DNDEBUG"

source scripts/compiler-launcher.sh

echo "tsan: configuring build-tsan/ (clang, ThreadSanitizer)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -fuse-ld=lld" \
    -DPLIMVARE_EXTRA_SUITES=OFF -DPLIMVARE_BENCH=OFF >/dev/null

echo "tsan: building the race test ($jobs jobs)"
SECONDS=0
cmake --build build-tsan -j "$jobs" --target state_race_tests
echo "tsan: built in ${SECONDS}s"

export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
echo "tsan: racing save and load against processBlock"
SECONDS=0
xvfb-run -a build-tsan/tests/state/state_race_tests
echo "tsan: passed in ${SECONDS}s"
