#!/usr/bin/env bash
# Configures and builds Pavlon into build/ (or $PAVLON_BUILD_DIR), showing the
# build tool's progress. PAVLON_BUILD_TESTS=OFF / PAVLON_BUILD_BENCH=OFF leave
# the tests and benchmarks out (scripts/run.sh does).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PAVLON_BUILD_DIR:-build}
jobs=${PAVLON_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}
args=(-DPAVLON_BUILD_TESTS="${PAVLON_BUILD_TESTS:-ON}" -DPAVLON_BUILD_BENCH="${PAVLON_BUILD_BENCH:-ON}")
[ -f "$build/CMakeCache.txt" ] || args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
# PAVLON_WERROR=ON (scripts/test.sh, and so CI) makes warnings errors; unset,
# the build folder keeps what it had.
[ -z "${PAVLON_WERROR:-}" ] || args+=("-DPAVLON_WERROR=${PAVLON_WERROR}")
echo "build: configuring $build" >&2
cmake -S . -B "$build" "${args[@]}" >/dev/null
echo "build: building with $jobs jobs" >&2
# Progress stays visible; a failed build still fails this script.
set +e
cmake --build "$build" -j "$jobs" -- --no-print-directory 2>&1 | grep --line-buffered -v -E '^(Consolidate|Automatic MOC)|^\[ *[0-9]+%\] Built target'
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || { echo "build: failed (status $status)" >&2; exit "$status"; }
test -x "$build/bin/pavlon"
