#!/bin/bash
# Builds the libFuzzer targets with clang and fuzzes one of them:
#   scripts/fuzz.sh TARGET SECONDS CORPUS_DIR [more libFuzzer flags]
# New inputs go to a scratch copy of the corpus; crashes land in
# build/fuzz/crashes/ (copy them into the target's regression folder).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
TARGET="${1:?target}"; SECS="${2:?seconds}"; CORPUS="${3:?corpus dir}"; shift 3
command -v clang++ >/dev/null || { apt-get install -y -qq clang libclang-rt-14-dev >/dev/null; }
BUILD="${TELVIX_BUILD_DIR:-$ROOT/build}/fuzz"
cmake -G Ninja -S "$ROOT" -B "$BUILD" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTELVIX_FUZZ=ON -DTELVIX_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target "$TARGET"
# libFuzzer's inputs stop at 4,096 bytes unless told otherwise; these targets
# need more to reach their logic: several timed samples of a capture, a whole
# picture, PES packets across many transport packets, a file of more than one
# 64 KB seek block. A -max_len among the flags still wins (it comes later).
case "$TARGET" in
  fuzz_pswriter|tvixdec_sample_fuzz|fuzz_tsdemux) MAXLEN=(-max_len=65536) ;;
  tvixvdev_scan_fuzz) MAXLEN=(-max_len=262144) ;;
  *) MAXLEN=() ;;
esac
WORK="$BUILD/corpus/$TARGET"; mkdir -p "$WORK" "$BUILD/crashes"
cp -r "$CORPUS"/. "$WORK"/ 2>/dev/null || true
"$BUILD/$(cd "$BUILD" && find . -name "$TARGET" -type f -perm -u+x | head -1)" \
  -max_total_time="$SECS" -artifact_prefix="$BUILD/crashes/$TARGET-" ${MAXLEN[@]+"${MAXLEN[@]}"} "$@" "$WORK"
