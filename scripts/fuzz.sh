#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them for a bounded time, starting from
# the seed corpus in fuzz/corpus. New inputs go to a scratch corpus under
# build/fuzz, never into the repository; a failing input is saved there as
# crash-* (or leak-*, timeout-*) and the script fails.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]    (default: 150 seconds, all targets)
#
# SECONDS is the processor time of the whole run: it is shared evenly among
# the targets, which run side by side, as many at once as there are cores.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-150}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(address cookie form inflate record service tags)
each=$((seconds / ${#targets[@]}))
[ "$each" -ge 1 ] || each=1

"$repo/scripts/setup.sh" test
source "$repo/scripts/ccache.sh"

build="$repo/build/fuzz"
CXX=clang++-19 cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    -DTUNEGRAB_TESTS=OFF -DTUNEGRAB_FUZZ=ON -DTUNEGRAB_SANITIZE=address,undefined >&2
cmake --build "$build" >&2

# Reports name functions and lines rather than addresses.
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-19/bin/llvm-symbolizer

run_target() {
    local target=$1
    local work="$build/corpus/$target"
    local artifacts="$build/artifacts/$target/"
    mkdir -p "$work" "$artifacts"
    "$build/${target}_fuzz" -max_total_time="$each" -timeout=10 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$artifacts" "$work" "$repo/fuzz/corpus/$target" \
        > "$build/$target.log" 2>&1
}

pids=()
names=()
failed=0
wait_oldest() {
    local target=${names[0]}
    if wait "${pids[0]}"; then
        echo "== fuzz $target: $(grep -m1 '^Done' "$build/$target.log" || echo done)" >&2
    else
        echo "== fuzz $target FAILED:" >&2
        tail -n 60 "$build/$target.log" >&2
        failed=1
    fi
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
}
for target in "${targets[@]}"; do
    [ ${#pids[@]} -lt "$(nproc)" ] || wait_oldest
    echo "== fuzz $target for ${each}s" >&2
    run_target "$target" &
    pids+=($!)
    names+=("$target")
done
while [ ${#pids[@]} -gt 0 ]; do wait_oldest; done
exit "$failed"
