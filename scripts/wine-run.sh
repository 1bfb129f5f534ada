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
  echo "$(basename "$1") $* status $status" >>"$TVX_RUN/reruns.log"
  sleep 1
done
exit "$status"
