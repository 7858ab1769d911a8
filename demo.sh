#!/usr/bin/env bash
# Runs tunegrab offline against a fake NetEase service on loopback: an album
# of four tracks lands in ./demo-downloads/downloads/, with progress bars,
# the report, and then what one saved track holds (its tags, cover and
# lyrics). Never talks to the real services.
#   ./demo.sh          serial downloads with progress bars
#   ./demo.sh -n 4     four at a time
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build="$repo/build/demo"

"$repo/scripts/setup.sh" demo
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
fi
cmake --build "$build" --target tunegrab netease_demo_service >&2

mkdir -p demo-downloads
coproc SERVICE { "$build/netease_demo_service"; }
trap 'exec {SERVICE[1]}>&-; wait' EXIT
# The service says how to reach it: NAME=VALUE lines, then the address.
settings=()
while read -r line <&"${SERVICE[0]}"; do
    case "$line" in
        https://*) address=$line; break ;;
        *=*) settings+=("$line") ;;
    esac
done
echo "Fake NetEase service at $address" >&2
(cd demo-downloads && env "${settings[@]}" "$build/tunegrab" "$@" "$address")
echo >&2
album="demo-downloads/downloads/Demo Album Offline Edition"
ls -l "$album" >&2
echo >&2
echo "What one track holds:" >&2
"$build/netease_demo_service" --tags "$album/The Demo Band - Morning Light.mp3" >&2
