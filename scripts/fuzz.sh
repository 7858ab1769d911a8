#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each for a bounded time, starting from
# the seed corpus in fuzz/corpus. New inputs go to a scratch corpus under
# build/fuzz, never into the repository; a failing input is saved there as
# crash-* (or leak-*, timeout-*) and the script fails.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]    (default: 30 seconds, all targets)
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(address cookie form record service)

"$repo/scripts/setup.sh"

build="$repo/build/fuzz"
CXX=clang++-19 cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTUNEGRAB_TESTS=OFF -DTUNEGRAB_FUZZ=ON -DTUNEGRAB_SANITIZE=address,undefined >&2
cmake --build "$build" >&2

# Reports name functions and lines rather than addresses.
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-19/bin/llvm-symbolizer

for target in "${targets[@]}"; do
    echo "== fuzz $target for ${seconds}s" >&2
    work="$build/corpus/$target"
    artifacts="$build/artifacts/$target/"
    mkdir -p "$work" "$artifacts"
    "$build/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$artifacts" "$work" "$repo/fuzz/corpus/$target"
done
