#!/usr/bin/env bash
# Sets everything up, builds, and runs every test.   scripts/test.sh [--sanitize]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh" "$@"
build=build
[[ "${1:-}" == "--sanitize" ]] && build=build-asan
cd "$here/$build"
ctest --output-on-failure -j"$(nproc)"
