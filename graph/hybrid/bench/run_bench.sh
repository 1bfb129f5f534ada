#!/bin/bash
# Benchmark of changing channels and of time-shift writing on the simulated
# hybrid card:
#  - a channel change to the first decoded picture, inside a multiplex and
#    across multiplexes, as ratios to the stream's I-picture interval and to
#    the card's lock delay, both measured in the same run;
#  - the time-shift writer (the dump filter stand-in in ring mode with its
#    index) fed as fast as it takes, against the stream's bit rate (goal at
#    least 10x).
#   graph/hybrid/bench/run_bench.sh [seconds of stream for the writer]
# Windows build (win64) only; uses $TELVIX_BUILD_DIR like scripts/build.sh.
# Build first (scripts/build.sh win64).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../../.." && pwd)"
BUILD="${TELVIX_BUILD_DIR:-$ROOT/build}/win64"
export TELVIX_BENCH_SECONDS="${1:-600}"
# The build folder's own prefix; what this script starts, it stops.
export TELVIX_WINE_DIR="$BUILD/wine"
source "$ROOT/scripts/wine-env.sh"
trap tvx_wine_stop_started EXIT
tvx_wine_start >/dev/null
cd "$BUILD/bin"
zap="$(tvx_wine ./channel_change_bench.exe 2>&1 | grep -v '^ALSA')" || { echo "$zap"; exit 1; }
echo "$zap" | grep -v '^\[\|^Running main' || true
rounds=""
for round in 1 2 3; do
  out="$(tvx_wine ./timeshift_writer_bench.exe 2>&1 | grep -v '^ALSA')" || { echo "$out"; exit 1; }
  echo "$out" | grep -v '^\[\|^Running main'
  r="$(echo "$out" | sed -n 's/^RESULT .*ratio=\([0-9.]*\).*/\1/p')"
  rounds="$rounds $r"
done
echo "$zap" | sed -n 's/^RESULT //p' | tr ' ' '\n' | awk -F= '
  { v[$1] = $2 }
  END {
    printf "channel change inside a multiplex: %.0f ms = %.2f I-picture intervals = %.2f lock delays\n", v["inside_ms"], v["inside_per_gop"], v["inside_per_lock"];
    printf "channel change across multiplexes: %.0f ms = %.2f I-picture intervals = %.2f lock delays\n", v["across_ms"], v["across_per_gop"], v["across_per_lock"];
    printf "(I-picture interval %.0f ms, lock delay %.0f ms)\n", v["gop_ms"], v["lock_ms"] }'
echo "$rounds" | tr ' ' '\n' | awk 'NF { if ($1 > best) best = $1 }
  END { printf "time-shift writer: best of 3 rounds %.1fx the stream bit rate (goal at least 10x)\n", best }'
