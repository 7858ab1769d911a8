#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: once as a plain debug build,
# once under AddressSanitizer (with its leak checker) and
# UndefinedBehaviorSanitizer, and once under ThreadSanitizer; then runs the
# fuzz targets for FUZZ_SECONDS of processor time in all (default 150) under
# ASan and UBSan.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
jobs=$(nproc)

"$repo/scripts/setup.sh" test
source "$repo/scripts/ccache.sh"

run_suite() {
    local name=$1
    shift
    local build="$repo/build/$name"
    echo "== $name build" >&2
    cmake -S "$repo" -B "$build" -G Ninja "$@"
    cmake --build "$build"
    echo "== $name tests" >&2
    ctest --test-dir "$build" --output-on-failure -j "$jobs"
}

# The sanitizer builds: optimised enough for the checks to run at a good
# pace (-O1, as the sanitizers' own documentation suggests) and with line
# tables for their reports, which compiles in about half the time of -O2
# with full debug information. The benchmarks and the demo are built once,
# in the debug tree.
sanitized=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
           -DTUNEGRAB_BENCH=OFF)

run_suite debug -DCMAKE_BUILD_TYPE=Debug
# The end-to-end tests fail on any sanitizer report of the program, leaks
# included.
ASAN_OPTIONS="detect_leaks=1 ${ASAN_OPTIONS:-}" \
    run_suite asan "${sanitized[@]}" -DTUNEGRAB_SANITIZE=address,undefined
TSAN_OPTIONS="suppressions=$repo/tests/tsan.supp ${TSAN_OPTIONS:-}" \
    run_suite tsan "${sanitized[@]}" -DTUNEGRAB_SANITIZE=thread
"$repo/scripts/fuzz.sh" "${FUZZ_SECONDS:-150}"
