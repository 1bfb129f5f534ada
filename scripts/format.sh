#!/bin/bash
# Formats every tracked C and C++ file of the project with the tree's
# .clang-format, or, with --check, lists the files that are not formatted
# and fails.
#   scripts/format.sh [--check] [FILE...]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
check=0
if [ "${1:-}" = --check ]; then check=1; shift; fi
if [ $# -gt 0 ]; then files=("$@"); else
  mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' '*.hpp' '*.inc')
fi
[ ${#files[@]} -gt 0 ] || exit 0
if [ $check = 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" clang-format -i --style=file
  exit 0
fi
# Checked in parallel batches; clang-format names each unformatted file in
# its "code should be clang-formatted" warnings.
bad=$(printf '%s\0' "${files[@]}" | xargs -0 -n 100 -P "$(nproc)" \
        clang-format --style=file --dry-run 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/  \1/p' | sort -u)
if [ -n "$bad" ]; then
  echo "format: not in the tree's style (run scripts/format.sh):" >&2
  echo "$bad" >&2
  exit 1
fi
echo "format: ${#files[@]} files in style"
