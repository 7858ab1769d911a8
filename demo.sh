#!/usr/bin/env bash
# Runs tunegrab offline against a fake Kuwo service on loopback: an album of
# four tracks lands in ./demo-downloads/downloads/, with progress bars and the
# report. Never talks to the real services.
#   ./demo.sh          serial downloads with progress bars
#   ./demo.sh -n 4     four at a time
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build="$repo/build/demo"

"$repo/scripts/setup.sh" test
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
cmake --build "$build" --target tunegrab kuwo_demo_service >&2

mkdir -p demo-downloads
coproc SERVICE { "$build/kuwo_demo_service"; }
read -r host <&"${SERVICE[0]}"
trap 'exec {SERVICE[1]}>&-; wait' EXIT
echo "Fake Kuwo service on $host" >&2
(cd demo-downloads && TUNEGRAB_KUWO_WEB_HOST="$host" TUNEGRAB_KUWO_MOBILE_HOST="$host" \
    TUNEGRAB_KUWO_WAPI_HOST="$host" \
    "$build/tunegrab" "$@" \
    "http://$host/album_detail/2024")
echo >&2
ls -l "demo-downloads/downloads/Demo Album Offline Edition" >&2
