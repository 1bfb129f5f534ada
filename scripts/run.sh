#!/bin/bash
# The suite's main job: installs what is missing, builds the 64-bit program
# and starts TelvixDTV under Wine (on Xvfb when no display is set), on the
# simulated hybrid card as the tests prepare it: the card set, the BDA and
# digital-chain stand-ins, TvixDec, a multiplex table of the composed test
# streams; a channel file with one of their services when the program has
# none, the hybrid card as the stored device when none is stored, and the
# Overlay Mixer stand-in with the renderer setting that draws under Wine;
# the shell-desktop stand-in behind it all, for desktop mode (F7).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh" win64
BUILD="${TELVIX_BUILD_DIR:-$ROOT/build}/win64"
BIN="$BUILD/bin"
# A prefix of its own beside the build's test prefix.
export TELVIX_WINE_DIR="$BUILD/wine-demo"
source "$ROOT/scripts/wine-env.sh"
trap tvx_wine_stop_started EXIT
tvx_wine_start

# The stand-ins, registered into this prefix only.
tvx_wine "$BIN/sim_cards.exe" install "$(winepath_w "$BIN/sim/cards/hybrid.txt")"
tvx_wine "$BIN/sim_bda.exe" register
tvx_wine "$BIN/sim_bda.exe" attach
for server in TelvixSimPsiParser.dll TelvixSimMpeg2Demux.dll TelvixSimBdaStream.dll TelvixSimAudioDecoder.dll \
              TelvixSimOverlay.dll TvixDec.ax TelvixTeletext.ax; do
  tvx_wine regsvr32 /s "$(winepath_w "$BIN/$server")"
done
tvx_wine "$BIN/sim_tvsetup.exe" "$(winepath_w "$BIN")" "$(winepath_w "$TELVIX_WINE_DIR/mux.txt")"

# Wine has no shell desktop: the stand-in's, ended with the program.
tvx_wine "$BIN/sim/shell/TelvixSimShell.exe" --seconds 86400 &
shell=$!
status=0
tvx_wine "$BIN/TelvixDTV.exe" "$@" || status=$?
kill "$shell" 2>/dev/null || true
exit "$status"
