#!/usr/bin/env bash
# Installs what tunegrab needs, and does nothing when it is all present.
# Debian packages only.
#
#   scripts/setup.sh          the compiler, build tools and libraries to build and run it
#   scripts/setup.sh test     those, and what the test suite adds: test libraries, the
#                             compiler cache, clang for fuzzing, strace
#   scripts/setup.sh bench    those of test, and what the benchmarks measure against:
#                             curl, nginx as the media server, eatmydata
#   scripts/setup.sh demo     the first set, and the test libraries the offline demo's
#                             fake service is built on
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    libcurl4-openssl-dev zlib1g-dev libpsl-dev libqrencode-dev publicsuffix nlohmann-json3-dev libre2-dev libssl-dev
    libfmt-dev libtag1-dev
    # Not pulled in by --no-install-recommends, and without it every HTTPS
    # call fails: the system's trust store.
    ca-certificates
)
if [ "${1:-}" = test ] || [ "${1:-}" = bench ] || [ "${1:-}" = demo ]; then
    packages+=(libgtest-dev libgmock-dev libcpp-httplib-dev)
fi
if [ "${1:-}" = test ] || [ "${1:-}" = bench ]; then
    packages+=(
        ccache
        clang-19 libclang-rt-19-dev llvm-19
        # The durability test watches the program's syncs and renames.
        strace
    )
fi
if [ "${1:-}" = bench ]; then
    packages+=(curl nginx-light eatmydata)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update -qq >&2
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >&2
