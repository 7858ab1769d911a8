#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: once as a plain debug build,
# once under AddressSanitizer (with its leak checker) and
# UndefinedBehaviorSanitizer, and once under ThreadSanitizer; then runs each
# fuzz target for FUZZ_SECONDS (default 30) under ASan and UBSan.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
jobs=$(nproc)

"$repo/scripts/setup.sh"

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

run_suite debug -DCMAKE_BUILD_TYPE=Debug
# The end-to-end tests fail on any sanitizer report of the program, leaks
# included.
ASAN_OPTIONS="detect_leaks=1 ${ASAN_OPTIONS:-}" \
    run_suite asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUNEGRAB_SANITIZE=address,undefined
TSAN_OPTIONS="suppressions=$repo/tests/tsan.supp ${TSAN_OPTIONS:-}" \
    run_suite tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUNEGRAB_SANITIZE=thread
"$repo/scripts/fuzz.sh" "${FUZZ_SECONDS:-30}"
