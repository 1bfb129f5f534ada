#!/bin/bash
# Cross-builds the suite's outside libraries (libjpeg-turbo, libmpeg2) from
# Debian's source packages for each Windows target, into a cache outside the
# checkout keyed by version and target. A second run reuses what is there.
# On x86_64 it also builds the encoders the test stand-ins in sim/ use
# (a minimal libavcodec/libavformat from ffmpeg, and LAME); they are never
# linked into a deliverable and the 32-bit build goes without them.
#
#   scripts/build-deps.sh [x86_64|i686 ...]     (default: both)
#
# Prints the install prefix of each build; stops non-zero on the first failure
# and says which step failed.
set -euo pipefail

CACHE="${TELVIX_CACHE:-$HOME/.cache/telvix}"
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=(x86_64 i686)
JOBS="${TELVIX_JOBS:-$(nproc)}"
ROOT="$(cd "$(dirname "$0")/.." && pwd)"

fail() { echo "build-deps: $*" >&2; exit 1; }

# Clones of one machine share the cache: a second run waits for the first
# instead of building into the same folders.
mkdir -p "$CACHE"
exec 9>"$CACHE/build-deps.lock"
flock 9

src_version() {
  # The version apt would fetch for a source package.
  # awk reads to the end: stopping early would fail the pipe (pipefail).
  apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ && !v {v = $2} END {print v}'
}

fetch_source() {
  # fetch_source PACKAGE VERSION -> prints the unpacked source folder
  local pkg="$1" ver="$2" dir="$CACHE/src/$pkg-$ver"
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir"; mkdir -p "$dir"
    ( cd "$dir" && apt-get source --download-only "$pkg=$ver" >download.log 2>&1 ) ||
      { ls "$dir"/*.orig.tar.* >/dev/null 2>&1 || fail "download of $pkg $ver failed (see $dir/download.log)"; }
    local orig; orig="$(ls "$dir"/*.orig.tar.* | head -1)"
    mkdir -p "$dir/tree"
    tar -xf "$orig" -C "$dir/tree" --strip-components=1 || fail "unpacking $orig failed"
    touch "$dir/.unpacked"
  fi
  echo "$dir/tree"
}

build_jpeg() {
  local target="$1" ver="$2" src="$3" prefix="$4"
  local bdir="$CACHE/build/libjpeg-turbo-$ver-$target"
  rm -rf "$bdir"; mkdir -p "$bdir"
  ( cd "$bdir" &&
    cmake -G Ninja "$src" \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-$target-w64-mingw32.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=ON -DREQUIRE_SIMD=ON \
      -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF &&
    ninja -j"$JOBS" jpeg-static && ninja install ) >"$bdir.log" 2>&1 ||
    fail "libjpeg-turbo $ver for $target failed (see $bdir.log)"
  rm -rf "$bdir"
}

# libmpeg2's SSE2 IDCT overwrites xmm6-xmm15 in inline assembly that does
# not say so. The 64-bit Windows convention keeps those registers across
# calls, so the 64-bit library is compiled never to hold a value in them
# itself; its callers save them around each call into it (the decoder's
# engine does). Such a build is marked by .fixed-xmm in its prefix.
FIXED_XMM="$(for r in 6 7 8 9 10 11 12 13 14 15; do printf -- '-ffixed-xmm%s ' "$r"; done)"

build_mpeg2() {
  local target="$1" ver="$2" src="$3" prefix="$4"
  local bdir="$CACHE/build/mpeg2dec-$ver-$target" extra=""
  [ "$target" = x86_64 ] && extra="$FIXED_XMM"
  rm -rf "$bdir"; cp -a "$src" "$bdir"
  # config.h redefines inline, which turns mingw's inline CRT helpers into
  # duplicate symbols; the aligned-attribute probe fails for this target and
  # would leave SIMD blocks unaligned.
  ( cd "$bdir" &&
    ac_cv_c_attribute_aligned=64 ./configure --host="$target-w64-mingw32" \
      --prefix="$prefix" --disable-shared --enable-static --disable-directx \
      --disable-sdl --without-x CFLAGS="-O3 -D__CRT__NO_INLINE $extra" &&
    make -j"$JOBS" -C libmpeg2 && make -C libmpeg2 install && make -C include install ) \
    >"$bdir.log" 2>&1 || fail "libmpeg2 $ver for $target failed (see $bdir.log)"
  [ -z "$extra" ] || touch "$prefix/.fixed-xmm"
  rm -rf "$bdir"
}

# Only what the encoding stand-ins need: MPEG-2 video, MPEG-1 Layer II,
# WMV and WMA encoders and the ASF muxer; no programs, devices or filters.
# The ASF demuxer comes too: this version's muxer needs its tag tables.
build_ffmpeg() {
  local target="$1" ver="$2" src="$3" prefix="$4"
  # Built in a copy whose path has no colon (the epoch): make takes one
  # for a rule separator.
  local bdir="$CACHE/build/ffmpeg-${ver//:/_}-$target"
  rm -rf "$bdir"; cp -a "$src" "$bdir"
  ( cd "$bdir" &&
    ./configure --prefix="$prefix" --enable-cross-compile --arch="$target" \
      --target-os=mingw32 --cross-prefix="$target-w64-mingw32-" \
      --enable-static --disable-shared --disable-programs --disable-doc \
      --disable-autodetect --disable-everything --disable-network \
      --disable-avdevice --disable-avfilter --disable-swscale --disable-swresample \
      --disable-postproc --disable-pthreads --disable-w32threads --disable-debug \
      --enable-encoder=mpeg2video,mp2,wmv2,wmav2 --enable-muxer=asf --enable-demuxer=asf \
      --enable-decoder=mpeg2video,mp2,wmv2,wmav2 &&
    make -j"$JOBS" && make install ) >"$bdir.log" 2>&1 ||
    fail "ffmpeg $ver for $target failed (see $bdir.log)"
  rm -rf "$bdir"
}

build_lame() {
  local target="$1" ver="$2" src="$3" prefix="$4"
  local bdir="$CACHE/build/lame-$ver-$target"
  rm -rf "$bdir"; cp -a "$src" "$bdir"
  ( cd "$bdir" &&
    ./configure --host="$target-w64-mingw32" --prefix="$prefix" --disable-shared \
      --enable-static --disable-frontend --disable-decoder --disable-gtktest \
      CFLAGS="-O2" &&
    make -j"$JOBS" -C mpglib && make -j"$JOBS" -C libmp3lame && make -C libmp3lame install &&
    make -C include install ) >"$bdir.log" 2>&1 || fail "lame $ver for $target failed (see $bdir.log)"
  rm -rf "$bdir"
}

jpeg_ver="$(src_version libjpeg-turbo)"; [ -n "$jpeg_ver" ] || fail "no source package libjpeg-turbo (deb-src entries missing? run scripts/setup.sh)"
mpeg2_ver="$(src_version mpeg2dec)"; [ -n "$mpeg2_ver" ] || fail "no source package mpeg2dec"

# What each target needs, in the order the prefixes are printed.
plan=()
for target in "${TARGETS[@]}"; do
  pkgs=(libjpeg-turbo mpeg2dec)
  [ "$target" = x86_64 ] && pkgs+=(ffmpeg lame)
  for pkg in "${pkgs[@]}"; do
    case "$pkg" in
      libjpeg-turbo) ver="$jpeg_ver" ;;
      mpeg2dec) ver="$mpeg2_ver" ;;
      ffmpeg) ver="$(src_version ffmpeg)"; [ -n "$ver" ] || fail "no source package ffmpeg" ;;
      lame) ver="$(src_version lame)"; [ -n "$ver" ] || fail "no source package lame" ;;
    esac
    tag=""
    [ "$pkg" = mpeg2dec ] && [ "$target" = x86_64 ] && tag="-fixedxmm"
    [ "$pkg" = ffmpeg ] && tag="-asf"
    plan+=("$target $pkg $ver $CACHE/deps/$target/$pkg-${ver//:/_}$tag")
  done
done

# The missing ones are built side by side (ffmpeg's serial configure is the
# longest by far); the sources are fetched first, one at a time, since two
# targets share each.
jobs_started=()
for entry in "${plan[@]}"; do
  read -r target pkg ver prefix <<<"$entry"
  [ -f "$prefix/.done" ] && continue
  src="$(fetch_source "$pkg" "$ver")"
  (
    rm -rf "$prefix"
    case "$pkg" in
      libjpeg-turbo) build_jpeg "$target" "$ver" "$src" "$prefix" ;;
      mpeg2dec) build_mpeg2 "$target" "$ver" "$src" "$prefix" ;;
      ffmpeg) build_ffmpeg "$target" "$ver" "$src" "$prefix" ;;
      lame) build_lame "$target" "$ver" "$src" "$prefix" ;;
    esac
    touch "$prefix/.done"
    echo "build-deps: built $pkg $ver for $target" >&2
  ) &
  jobs_started+=($!)
done
failed=0
for pid in "${jobs_started[@]}"; do wait "$pid" || failed=1; done
[ $failed = 0 ] || fail "a build failed (its message is above)"
for entry in "${plan[@]}"; do
  read -r target pkg ver prefix <<<"$entry"
  echo "$prefix"
done
