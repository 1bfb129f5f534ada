#!/bin/bash
# The suite's test command: installs what is missing, builds the 64-bit and
# 32-bit Windows targets and the native core, and runs every test (the Windows
# ones under Wine on Xvfb, the native ones under the sanitizers).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
JOBS="${TELVIX_JOBS:-$(nproc)}"
BUILD_ROOT="${TELVIX_BUILD_DIR:-$ROOT/build}"
CACHE="${TELVIX_CACHE:-$HOME/.cache/telvix}"
T0=$SECONDS
stage_start=$SECONDS
# CPU time (user + system) of everything this script has run so far.
cpu_ticks() { awk '{ print $14 + $15 + $16 + $17 }' /proc/$$/stat; }
TICK=$(getconf CLK_TCK)
cpu_start=$(cpu_ticks); CPU0=$cpu_start
stage() {
  local now; now=$(cpu_ticks)
  echo "== $1 took $((SECONDS - stage_start)) s, CPU $(( (now - cpu_start) / TICK )) s"
  stage_start=$SECONDS; cpu_start=$now
}

"$ROOT/scripts/setup.sh";                 stage "setup"
"$ROOT/scripts/format.sh" --check;        stage "format check"
"$ROOT/scripts/build-deps.sh" >/dev/null; stage "dependencies"
if command -v ccache >/dev/null; then CCACHE_DIR="$CACHE/ccache" ccache -z >/dev/null; fi
"$ROOT/scripts/build.sh" win64;          stage "build win64"
"$ROOT/scripts/build.sh" win32;          stage "build win32"
"$ROOT/scripts/build.sh" native;         stage "build native"

# The Windows tests run in the win64 build folder's own Wine prefix; the
# ones that take a lock each in a lane of it (a prefix with its own
# wineserver and display), as many at once as the build has lanes.
export TELVIX_WINE_DIR="$BUILD_ROOT/win64/wine"
source "$ROOT/scripts/wine-env.sh"
# What this run started it stops; a server or display already up stays.
trap 'tvx_lanes_stop_started; tvx_wine_stop_started' EXIT
rm -f "$TVX_RUN/reruns.log"
LANES=$(cat "$BUILD_ROOT/win64/lanes.txt")
tvx_wine_start
tvx_lanes_start "$LANES";                 stage "wine start ($LANES lanes)"
# Each grouped test program lists its cases once, all programs at a time.
"$ROOT/scripts/list-tests.sh" "$BUILD_ROOT/native" "$JOBS"
"$ROOT/scripts/list-tests.sh" "$BUILD_ROOT/win64" "$JOBS"; stage "test listing"

status=0
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== native tests"
ctest --test-dir "$BUILD_ROOT/native" -j "$JOBS" --output-on-failure --timeout 300 || status=1
stage "native tests"
echo "== Windows tests under Wine"
# No test is rerun for its own failure; the runner restarts only a program
# that Wine failed to start (see scripts/wine-run.sh).
wine_log="$TVX_RUN/ctest.log"
ctest --test-dir "$BUILD_ROOT/win64" -j "$JOBS" --output-on-failure --timeout 300 2>&1 | tee "$wine_log" ||
  status=1
stage "wine tests"
echo "== Windows tests ran in $LANES lanes; the longest: $(sed -n \
  's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .* \([0-9.]*\) sec$/\2 s \1/p' "$wine_log" | sort -rn | head -1)"
reruns=0
[ -f "$TVX_RUN/reruns.log" ] && reruns=$(wc -l <"$TVX_RUN/reruns.log")
echo "== Windows test programs restarted because Wine did not start them: $reruns"
[ "$reruns" = 0 ] || sed 's/^/   /' "$TVX_RUN/reruns.log"
if command -v ccache >/dev/null; then
  echo "== compiler cache: $(CCACHE_DIR="$CACHE/ccache" ccache --print-stats 2>/dev/null |
    awk -F'\t' '$1=="direct_cache_hit"||$1=="preprocessed_cache_hit"{h+=$2} $1=="cache_miss"{m+=$2}
      END{t=h+m; printf "%d hits, %d misses (%.0f%% hit rate)", h, m, t? 100*h/t : 0}')"
fi
echo "== total $((SECONDS - T0)) s, CPU $(( ($(cpu_ticks) - CPU0) / TICK )) s"
exit $status
