#!/bin/bash
# Runs one Windows program under Wine in the suite's private prefix; used
# (through the build folder's wine-run.sh) as CMAKE_CROSSCOMPILING_EMULATOR,
# so ctest runs every test through it.
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
#
# Under load Wine now and then fails to start a process at all. A test
# program that failed without printing a single line never ran, so it is
# started again (at most twice more) and the rerun logged in the run folder;
# a test that ran and failed is never rerun.
#
# A test given a lane by ctest (resource group "lane", see
# cmake/TelvixTests.cmake) runs in that lane's prefix, with the lane's own
# wineserver, display and home, so tests that hold a prefix-wide lock run
# side by side in different lanes.
TVX_RERUNS="${TELVIX_WINE_DIR:-${TELVIX_CACHE:-$HOME/.cache/telvix}/wine}/run/reruns.log"
if [ -n "${CTEST_RESOURCE_GROUP_0_LANE:-}" ]; then
  lane="${CTEST_RESOURCE_GROUP_0_LANE#id:}"; lane="${lane%%,*}"
  case "$lane" in ''|*[!0-9]*) echo "wine-run: bad lane '$CTEST_RESOURCE_GROUP_0_LANE'" >&2; exit 1 ;; esac
  export TELVIX_WINE_DIR="${TELVIX_WINE_DIR:?}/lane$lane"
  # What the caller's prefix set for itself is not the lane's.
  unset DISPLAY TELVIX_WINEPREFIX TELVIX_TEST_POWER_LOG
fi
source "$(dirname "$0")/wine-env.sh"
tvx_wine_start || exit 1
case " $* " in
  *" --gtest"*) ;;
  *) exec "$TVX_WINE64" "$@" ;;
esac
out="$(mktemp "$TVX_RUN/out.XXXXXX")"
trap 'rm -f "$out"' EXIT
for attempt in 1 2 3; do
  "$TVX_WINE64" "$@" | tee "$out"
  status=${PIPESTATUS[0]}
  if [ "$status" = 0 ] || [ -s "$out" ]; then exit "$status"; fi
  echo "wine-run: $(basename "$1") did not start (status $status, no output), attempt $attempt" >&2
  mkdir -p "$(dirname "$TVX_RERUNS")"
  echo "$(basename "$1") $* status $status" >>"$TVX_RERUNS"
  sleep 1
done
exit "$status"
