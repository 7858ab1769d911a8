#!/usr/bin/env bash
# Sets up, builds and runs tunegrab in the current directory with the given
# arguments. Build output goes to standard error so that standard output
# carries only what tunegrab prints.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build="$repo/build/release"

"$repo/scripts/setup.sh" >&2
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTUNEGRAB_TESTS=OFF >&2
cmake --build "$build" --target tunegrab >&2
exec "$build/tunegrab" "$@"
