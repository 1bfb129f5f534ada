#!/bin/bash
# The suite's main job: installs what is missing, builds the 64-bit program
# and starts TelvixDTV under Wine (on Xvfb when no display is set).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh" win64
# A prefix of its own beside the build's test prefix.
export TELVIX_WINE_DIR="${TELVIX_BUILD_DIR:-$ROOT/build}/win64/wine-demo"
source "$ROOT/scripts/wine-env.sh"
trap tvx_wine_stop_started EXIT
tvx_wine_start
tvx_wine "${TELVIX_BUILD_DIR:-$ROOT/build}/win64/bin/TelvixDTV.exe" "$@"
