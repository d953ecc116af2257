#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), then configures and builds.
#   scripts/setup.sh [--sanitize]      build/ or, with --sanitize, build-asan/
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

build=build
cmake_args=()
if [[ "${1:-}" == "--sanitize" ]]; then
    build=build-asan
    cmake_args+=(-DKESTROVA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi

mapfile -t wanted < <(grep -v '^\s*$' scripts/packages.txt)
missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo=sudo
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$build" -G Ninja "${cmake_args[@]}"
cmake --build "$build" -j"$(nproc)"
