#!/usr/bin/env bash
# Installs what the benchmarks need, builds them optimised and prints the
# table of every figure (medians of paired runs, see bench/download_bench.cpp).
#
#   scripts/bench.sh [RUNS]        (default: 5 runs of each figure)
#
# They write several GiB into the temporary directory, one run at a time,
# and take a few minutes; the machine should be otherwise idle.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

"$repo/scripts/setup.sh" bench
source "$repo/scripts/ccache.sh"

build="$repo/build/bench"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTUNEGRAB_TESTS=ON -DTUNEGRAB_BENCH=ON >&2
cmake --build "$build" --target download_bench tunegrab >&2
echo "$(date -u +%Y-%m-%d), $(nproc) cores:"
"$build/download_bench" table "${1:-5}"
