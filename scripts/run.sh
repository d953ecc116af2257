#!/usr/bin/env bash
# Sets everything up, lays out the program folder (program/) and starts Kestrova there,
# so that sqlite.db and Kestrova.INI sit beside the program.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
cmake --install "$here/build" --prefix "$here/program" >/dev/null
cd "$here/program"
exec ./kestrova "$@"
