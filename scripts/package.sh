#!/usr/bin/env bash
# Builds a release (stripped) Debian package of Pavlon into build-package/
# (or $PAVLON_PACKAGE_DIR) and prints the path of the .deb as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --build
build=${PAVLON_PACKAGE_DIR:-build-package}
jobs=${PAVLON_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}
echo "package: configuring a release build in $build" >&2
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DPAVLON_BUILD_TESTS=OFF -DPAVLON_BUILD_BENCH=OFF >/dev/null
echo "package: building" >&2
cmake --build "$build" -j "$jobs" >&2
echo "package: making the .deb" >&2
rm -f "$build"/pavlon_*.deb
(cd "$build" && cpack -G DEB >&2)
deb=$(ls "$build"/pavlon_*.deb)
readlink -f "$deb"
