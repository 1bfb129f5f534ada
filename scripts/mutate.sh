#!/bin/bash
# Mutation check: puts mended faults back one at a time, each paired with the
# tests expected to catch it; builds, runs only those tests, restores the
# tree and prints a table of which were caught and which stayed green.
#
#   scripts/mutate.sh [--list FILE] [--check] [--no-baseline] [CASE-ID...]
#
#   --list FILE    the cases (default scripts/mutations/mended-faults.txt;
#                  format in scripts/mutate.py)
#   --check        only check that every edit is still found in the tree
#   --no-baseline  skip the run of the chosen tests on the unchanged tree
#
# Works in this clone's build folders (scripts/build.sh win64|native first);
# the edited files are always put back, also on Ctrl-C. Run it on a change
# that mends faults, with that change's cases added to a list. Exit status 0
# when every case was caught.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_ROOT="${TELVIX_BUILD_DIR:-$ROOT/build}"
JOBS="${TELVIX_JOBS:-3}"
LIST="$ROOT/scripts/mutations/mended-faults.txt"
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --list) LIST="$2"; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
LOG="$BUILD_ROOT/mutate.log"
mkdir -p "$BUILD_ROOT"

# Windows tests run in the win64 build folder's prefix; what is started
# here is stopped at the end.
if [ -d "$BUILD_ROOT/win64" ] && grep -q '^test: *win64' "$LIST"; then
  export TELVIX_WINE_DIR="$BUILD_ROOT/win64/wine"
  source "$ROOT/scripts/wine-env.sh"
  trap tvx_wine_stop_started EXIT
  case " ${args[*]-} " in *" --check "*) ;; *) tvx_wine_start ;; esac
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
python3 "$ROOT/scripts/mutate.py" --root "$ROOT" --builds "$BUILD_ROOT" --list "$LIST" --jobs "$JOBS" \
  --log "$LOG" ${args[@]+"${args[@]}"}
