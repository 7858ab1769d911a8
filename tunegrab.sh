#!/usr/bin/env bash
# Sets up, builds and runs tunegrab in the current directory with the given
# arguments. Quiet once built: the build says something only when it
# compiled anything, and always when it failed. Standard output carries only
# what tunegrab prints.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build="$repo/build/release"

"$repo/scripts/setup.sh" >&2

# Shows what a step printed when it failed, or when it did some work.
quietly() {
    local output
    if ! output=$("$@" 2>&1); then
        printf '%s\n' "$output" >&2
        exit 1
    fi
    case "$output" in
        *"no work to do"* | "") ;;
        *) printf '%s\n' "$output" >&2 ;;
    esac
}

if [ ! -f "$build/build.ninja" ]; then
    quietly cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTUNEGRAB_TESTS=OFF
fi
quietly cmake --build "$build" --target tunegrab
# The binary in bin/, which can be copied anywhere: it needs only the
# libraries that scripts/setup.sh installs.
cmake --install "$build" --prefix "$repo" >/dev/null
exec "$repo/bin/tunegrab" "$@"
