#!/bin/bash
# Runs one Windows program under Wine in the suite's private prefix; used as
# CMAKE_CROSSCOMPILING_EMULATOR, so ctest runs every test through it.
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
source "$(dirname "$0")/wine-env.sh"
tvx_wine_start || exit 1
exec "$TVX_WINE64" "$@"
