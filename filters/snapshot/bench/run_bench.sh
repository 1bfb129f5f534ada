#!/bin/bash
# Benchmark of the snapshot filter's kernels and noise path on 720x576 UYVY,
# one thread, plain code against the processor's SIMD variant, with a plain
# copy measured in the same run:
#   filters/snapshot/bench/run_bench.sh [win64|native] [frames] [rounds]
# win64 runs the build's tvixsnap_bench.exe under Wine (build first); native
# compiles the kernels with -O2 and no sanitizers (the native test build has
# them) into build/native/tvixsnap_bench_O2.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../../.." && pwd)"
KIND="${1:-win64}"
FRAMES="${2:-50}"
ROUNDS="${3:-5}"
BUILD="${TELVIX_BUILD_DIR:-$ROOT/build}/$KIND"
if [ "$KIND" = win64 ]; then
  export TELVIX_WINE_DIR="${TELVIX_WINE_DIR:-$BUILD/wine}"
  source "$ROOT/scripts/wine-env.sh"
  tvx_wine_start >/dev/null
  cd "$BUILD/bin" && tvx_wine ./tvixsnap_bench.exe "$FRAMES" "$ROUNDS"
else
  mkdir -p "$BUILD"
  exe="$BUILD/tvixsnap_bench_O2"
  core="$ROOT/filters/snapshot/core"
  g++ -std=c++17 -O2 -DNDEBUG -I"$core" -o "$exe" "$ROOT/filters/snapshot/bench/TvixSnapBench.cpp" \
    "$core"/SnapCpuFeatures.cpp "$core"/NoiseKernels.cpp "$core"/NoiseEstimate.cpp "$core"/NoiseSimd.cpp \
    "$core"/NoiseMmx.cpp "$core"/NoiseIsse.cpp "$core"/FrameOps.cpp -pthread
  "$exe" "$FRAMES" "$ROUNDS"
fi
