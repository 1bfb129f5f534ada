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
args=(-G Ninja -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
case "$KIND" in
  win64|win32)
    target=x86_64; [ "$KIND" = win32 ] && target=i686
    deps="$("$ROOT/scripts/build-deps.sh" "$target" | paste -sd ';')"
    args+=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-$target-w64-mingw32.cmake" "-DTELVIX_DEPS=$deps")
    if [ "$KIND" = win64 ]; then
      args+=(-DCMAKE_CROSSCOMPILING_EMULATOR="$ROOT/scripts/wine-run.sh")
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
