#!/usr/bin/env bash
# Configures and builds Pavlon into build/ (or $PAVLON_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PAVLON_BUILD_DIR:-build}
jobs=${PAVLON_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# PAVLON_WERROR=ON (scripts/test.sh, and so CI) makes warnings errors; unset,
# the build folder keeps what it had.
if [ -n "${PAVLON_WERROR:-}" ] && ! grep -qx "PAVLON_WERROR:BOOL=${PAVLON_WERROR}" "$build/CMakeCache.txt"; then
  cmake "-DPAVLON_WERROR=${PAVLON_WERROR}" "$build" >/dev/null
fi
# The progress lines are filtered out; a failed build still fails this script.
status=0
cmake --build "$build" -j "$jobs" -- --no-print-directory 2>&1 | { grep -v -E '^\[ *[0-9]+%\]|^(Consolidate|Automatic MOC)' || true; } || status=$?
[ "$status" -eq 0 ] || { echo "build failed" >&2; exit "$status"; }
test -x "$build/bin/pavlon"
