#!/bin/bash
# Lists the cases of every grouped test program of a build folder at once, in
# parallel, so that ctest, which would start them one after another, finds
# the listings fresh.   scripts/list-tests.sh BUILD_FOLDER [JOBS]
set -euo pipefail
build="$(cd "$1" && pwd)"; jobs="${2:-$(nproc)}"
table="$build/test_areas/listings.txt"
[ -f "$table" ] || exit 0
emulator=""
[ -x "$build/wine-run.sh" ] && emulator="$build/wine-run.sh"
export emulator build
grep -v '^$' "$table" | xargs -P "$jobs" -L 1 bash -c '
  exe="$0" list="$1"
  [ -f "$exe" ] || exit 0
  [ -f "$list" ] && [ "$list" -nt "$exe" ] && exit 0
  mkdir -p "$(dirname "$list")"
  if (cd "$build/bin" && $emulator "$exe" --tvx_list_tests) >"$list.tmp" 2>/dev/null; then
    mv "$list.tmp" "$list"
  else
    rm -f "$list.tmp"   # ctest tries again and reports the failure
  fi'
