#!/bin/bash
# Benchmark of the decoder: decode plus YUY2 conversion of a 720x576
# interlaced MPEG-2 clip, one thread, against libmpeg2 alone (in the same
# process, and mpeg2dec) and ffmpeg's decoder with one thread.
#   filters/decoder/bench/run_bench.sh [win64|native] [frames]
# Uses $TELVIX_BUILD_DIR like scripts/build.sh; build first.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../../.." && pwd)"
KIND="${1:-win64}"
FRAMES="${2:-1500}"
BUILD="${TELVIX_BUILD_DIR:-$ROOT/build}/$KIND"
WORK="$BUILD/tvixdec_bench"
mkdir -p "$WORK"
CLIP="$WORK/clip_720x576i_$FRAMES.m2v"
if [ ! -s "$CLIP" ]; then
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=720x576:rate=25" \
    -frames:v "$FRAMES" -pix_fmt yuv420p -c:v mpeg2video -flags +ilme+ildct -top 1 \
    -g 12 -bf 2 -b:v 6M -f mpeg2video "$CLIP"
fi

if [ "$KIND" = win64 ]; then
  # The build folder's own prefix; what this script starts, it stops.
  export TELVIX_WINE_DIR="$BUILD/wine"
  source "$ROOT/scripts/wine-env.sh"
  trap tvx_wine_stop_started EXIT
  tvx_wine_start >/dev/null
fi
run_decoder() {  # the in-process measures, two rounds
  if [ "$KIND" = win64 ]; then
    (cd "$BUILD/bin" && tvx_wine ./tvixdec_bench.exe "$(winepath_w "$CLIP")" 2)
  else
    "$BUILD/bin/tvixdec_bench" "$CLIP" 2
  fi
}
cpu_time() {  # CPU time (user + system) of one run of a command
  { TIMEFORMAT='%U %S'; time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ print $1 + $2 }'
}
fps_of() {  # fps_of SECONDS
  awk -v f="$FRAMES" -v s="$1" 'BEGIN { printf "%.1f", f / s }'
}
max_of() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b > a) ? b : a }'; }
min_of() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
# The machine may be shared and its load changes: the decoder's rounds and
# the other decoders' runs take turns, and each keeps its best, so that all
# of them see the same spells of load.
decoder="" bare="" m2t="" fft=""
for round in 1 2 3; do
  out="$(run_decoder)"
  echo "$out"
  # The filter's figure in Windows builds, the decoding loop's natively.
  d="$(echo "$out" | sed -n 's/^RESULT .*filter=\([0-9.]*\).*/\1/p')"
  [ -n "$d" ] || d="$(echo "$out" | sed -n 's/^RESULT .*mode0=\([0-9.]*\).*/\1/p')"
  decoder="$(max_of "$decoder" "$d")"
  bare="$(max_of "$bare" "$(echo "$out" | sed -n 's/^RESULT bare=\([0-9.]*\).*/\1/p')")"
  m2t="$(min_of "$m2t" "$(cpu_time mpeg2dec -o null "$CLIP")")"
  fft="$(min_of "$fft" "$(cpu_time ffmpeg -hide_banner -loglevel error -threads 1 -i "$CLIP" -f null -)")"
done
m2d="$(fps_of "$m2t")"
ffm="$(fps_of "$fft")"
echo "best of the rounds: decoder $decoder fps, libmpeg2 alone $bare fps"
echo "mpeg2dec -o null (native, cpu)   $m2d fps"
echo "ffmpeg -threads 1 (native, cpu)  $ffm fps"
awk -v d="$decoder" -v b="$bare" -v m="$m2d" -v f="$ffm" 'BEGIN {
  printf "decoder / libmpeg2 in-process   %.2f (overhead %.1f%%, goal at most 25%%)\n", d / b, (b / d - 1) * 100;
  printf "decoder / mpeg2dec              %.2f\n", d / m;
  printf "decoder / ffmpeg -threads 1     %.2f (goal above 1)\n", d / f }'
