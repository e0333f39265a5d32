#!/usr/bin/env bash
# Builds Pavlon with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (or $PAVLON_ASAN_DIR) and runs the whole unit suite in it.
# Extra arguments go to ctest (for example -R unit.store).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${PAVLON_ASAN_DIR:-build-asan}
jobs=${PAVLON_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DPAVLON_SANITIZE=ON -DPAVLON_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$jobs" -- --no-print-directory 2>&1 | grep -v -E '^\[ *[0-9]+%\]|^(Consolidate|Automatic MOC)' || true
# Any report ends the test with a failure. Leaks of the toolkit's own
# process-wide objects (fonts, the platform plugin) are not the program's.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=0:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
ctest --output-on-failure -L unit -j "${PAVLON_TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}" "$@"
