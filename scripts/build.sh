#!/bin/bash
# Configures and builds one kind of build:
#   scripts/build.sh win64|win32|native
# into build/<kind>. Windows builds get the cross-built libraries from
# scripts/build-deps.sh (built once per machine, then reused).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
KIND="${1:?usage: build.sh win64|win32|native}"
BUILD="${TELVIX_BUILD_DIR:-$ROOT/build}/$KIND"
JOBS="${TELVIX_JOBS:-$(nproc)}"
CACHE="${TELVIX_CACHE:-$HOME/.cache/telvix}"
args=(-G Ninja -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
# Every compiler runs through ccache, its cache in the project's cache folder.
# Paths are taken relative to the clone (base folder) and the build folder is
# left out of the hash, so a fresh clone elsewhere hits an earlier build's
# cache. The sloppiness lets it keep compiles that use a precompiled header
# (with -fpch-preprocess, see cmake/TelvixPch.cmake).
if command -v ccache >/dev/null; then
  sloppy=pch_defines,time_macros,include_file_mtime,include_file_ctime
  launcher="env;CCACHE_DIR=$CACHE/ccache;CCACHE_BASEDIR=$ROOT;CCACHE_NOHASHDIR=true;CCACHE_MAXSIZE=8G;CCACHE_SLOPPINESS=$sloppy;ccache"
  args+=("-DCMAKE_C_COMPILER_LAUNCHER=$launcher" "-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher")
fi
case "$KIND" in
  win64|win32)
    target=x86_64; [ "$KIND" = win32 ] && target=i686
    deps="$("$ROOT/scripts/build-deps.sh" "$target" | paste -sd ';')"
    args+=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-$target-w64-mingw32.cmake" "-DTELVIX_DEPS=$deps")
    if [ "$KIND" = win64 ]; then
      # The build folder's own runner: its tests get a Wine prefix that no
      # other clone or build folder shares.
      mkdir -p "$BUILD"
      {
        echo '#!/bin/bash'
        echo "export TELVIX_WINE_DIR=\"\${TELVIX_WINE_DIR:-$BUILD/wine}\""
        echo "exec \"$ROOT/scripts/wine-run.sh\" \"\$@\""
      } >"$BUILD/wine-run.sh"
      chmod +x "$BUILD/wine-run.sh"
      args+=(-DCMAKE_CROSSCOMPILING_EMULATOR="$BUILD/wine-run.sh")
    else
      # The 32-bit build cannot run here (no 32-bit Wine loader on these
      # kernels): it is built to prove it compiles and links.
      args+=(-DTELVIX_TESTS=OFF)
    fi ;;
  native) ;;
  *) echo "build.sh: unknown kind $KIND" >&2; exit 2 ;;
esac
cmake "${args[@]}" >/dev/null
cmake --build "$BUILD" -j "$JOBS"
