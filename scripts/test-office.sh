#!/usr/bin/env bash
# The end-to-end tests with LibreOffice Writer (its own X11 backend and GTK 3)
# and Firefox ESR. They take minutes, so they are not part of scripts/test.sh
# (CI); run them after changing key synthesis or the clipboard layer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh libreoffice-writer libreoffice-gtk3 firefox-esr
PAVLON_WERROR=${PAVLON_WERROR:-ON} bash scripts/build.sh
build=$(cd "${PAVLON_BUILD_DIR:-build}" && pwd)
cd tests/office
export PAVLON_BIN="$build/bin/pavlon" PAVLON_BIN_DIR="$build/bin" PYTHONDONTWRITEBYTECODE=1
exec /usr/bin/python3 -m unittest -v "$@"
