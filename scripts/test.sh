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
