#!/usr/bin/env bash
# Builds everything with clang under AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/, runs the whole test suite there, then fuzzes setStateInformation for a while.
# Any sanitizer report fails the run. FUZZ_SECONDS sets the fuzzing time (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${SANITIZE_JOBS:-$(nproc)}"
fuzzSeconds="${FUZZ_SECONDS:-60}"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
# Coverage for the fuzzer in the shared code; the tests just carry the counters.
compileFlags="$sanitizers -fsanitize=fuzzer-no-link"
optimise="-O1 -gline-tables-only -DNDEBUG"
# One shared sanitizer runtime for the programs and the plug-in module, which the module and host
# tests load into them.
runtimeDir="$(dirname "$(clang -print-file-name=libclang_rt.asan-x86_64.so)")"
linkFlags="$sanitizers -shared-libasan -Wl,-rpath,$runtimeDir -fuse-ld=lld"

source scripts/compiler-launcher.sh

echo "sanitize: configuring build-asan/ (clang, ASan + UBSan)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
    "-DCMAKE_C_FLAGS=$compileFlags" "-DCMAKE_CXX_FLAGS=$compileFlags" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$optimise" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$optimise" \
    "-DCMAKE_EXE_LINKER_FLAGS=$linkFlags" "-DCMAKE_SHARED_LINKER_FLAGS=$linkFlags" \
    "-DCMAKE_MODULE_LINKER_FLAGS=$linkFlags" \
    -DPLIMVARE_EXTRA_SUITES=OFF -DPLIMVARE_BENCH=OFF -DPLIMVARE_FUZZ=ON >/dev/null

echo "sanitize: building ($jobs jobs)"
SECONDS=0
cmake --build build-asan -j "$jobs"
echo "sanitize: built in ${SECONDS}s"

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

echo "sanitize: running the whole test suite under the sanitizers"
SECONDS=0
xvfb-run -a ctest --test-dir build-asan --output-on-failure -j "$jobs"
echo "sanitize: tests passed in ${SECONDS}s"

corpus=build-asan/fuzz-corpus
rm -rf "$corpus"
mkdir -p "$corpus"
cp tests/state/fuzz-seeds/* "$corpus"/
echo "sanitize: fuzzing setStateInformation for ${fuzzSeconds}s (log in build-asan/fuzz.log)"
if ! build-asan/tests/state/state_fuzzer "$corpus" -max_total_time="$fuzzSeconds" -max_len=65536 \
        -dict=tests/state/state.dict -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix=build-asan/ \
        > build-asan/fuzz.log 2>&1; then
    tail -n 60 build-asan/fuzz.log
    echo "sanitize: the fuzzer found a fault" >&2
    exit 1
fi
grep -E "^(Done|stat::number_of_executed_units|stat::peak_rss_mb)" build-asan/fuzz.log
echo "sanitize: passed"
