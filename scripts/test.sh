#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit and end-to-end).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# A warning fails the build here, as it does in CI.
PAVLON_WERROR=${PAVLON_WERROR:-ON} bash scripts/build.sh
build=${PAVLON_BUILD_DIR:-build}
cd "$build"
# The end-to-end tests each run in a private X session, so they can overlap;
# more than six at once only adds timing noise.
cores=$(nproc 2>/dev/null || echo 2)
jobs=${PAVLON_TEST_JOBS:-$(( cores < 6 ? cores : 6 ))}
ctest --output-on-failure -j "$jobs" "$@"

# Only for a whole run (no ctest selection): the tree once more with clang
# and -Werror, whose warnings are not GCC's (compiled, not run; into
# build-clang/, PAVLON_SKIP_CLANG=1 leaves it out), and the unit suite under
# AddressSanitizer and UndefinedBehaviorSanitizer (scripts/sanitize.sh, into
# build-asan/; PAVLON_SKIP_SANITIZE=1 leaves it out).
if [ $# -eq 0 ] && [ -z "${PAVLON_SKIP_CLANG:-}" ]; then
  cd - >/dev/null
  CC=clang CXX=clang++ PAVLON_BUILD_DIR=build-clang PAVLON_WERROR=ON PAVLON_BUILD_BENCH=OFF bash scripts/build.sh
  cd "$build"
fi
if [ $# -eq 0 ] && [ -z "${PAVLON_SKIP_SANITIZE:-}" ]; then
  cd - >/dev/null
  PAVLON_TEST_JOBS=$jobs bash scripts/sanitize.sh
  cd "$build"
fi

# The fuzz harnesses, a few seconds each: they keep building, and their seed
# corpora keep passing their round-trip checks. Skipped when ctest was given
# a selection, or with PAVLON_SKIP_FUZZ=1.
if [ $# -eq 0 ] && [ -z "${PAVLON_SKIP_FUZZ:-}" ]; then
  cd - >/dev/null
  bash scripts/fuzz.sh "${PAVLON_FUZZ_SECONDS:-3}"
fi
