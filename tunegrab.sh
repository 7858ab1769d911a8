#!/usr/bin/env bash
# Sets up, builds and runs tunegrab in the current directory with the given
# arguments. The first call says that it builds and shows the build's
# progress on one line; later calls are quiet: the build says something only
# when it compiled anything, and always when it failed. Standard output
# carries only what tunegrab prints.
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

# Shows what a step printed only when it failed.
silently() {
    local output
    if ! output=$("$@" 2>&1); then
        printf '%s\n' "$output" >&2
        exit 1
    fi
}

# The build's "[12/80] ..." lines as one line redrawn in place on a
# terminal; everything it printed when it failed.
with_progress() {
    local log
    log=$(mktemp)
    trap 'rm -f "$log"' RETURN
    if ! "$@" 2>&1 | tee "$log" | while IFS= read -r line; do
        if [ -t 2 ] && [[ $line =~ ^\[([0-9]+/[0-9]+)\] ]]; then
            printf '\r\033[K  %s compiled' "${BASH_REMATCH[1]}" >&2
        fi
    done; then
        [ -t 2 ] && printf '\r\033[K' >&2
        cat "$log" >&2
        exit 1
    fi
    [ -t 2 ] && printf '\r\033[K' >&2
    return 0
}

if [ ! -f "$build/build.ninja" ]; then
    echo "building tunegrab (first run only, about 2 minutes on 2 cores)…" >&2
    silently cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTUNEGRAB_TESTS=OFF
    with_progress cmake --build "$build" --target tunegrab
    echo "built; running tunegrab" >&2
else
    quietly cmake --build "$build" --target tunegrab
fi
# The binary in bin/, which can be copied anywhere: it needs only the
# libraries that scripts/setup.sh installs.
cmake --install "$build" --prefix "$repo" >/dev/null
exec "$repo/bin/tunegrab" "$@"
