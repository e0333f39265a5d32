#!/usr/bin/env bash
# Installs the Debian packages Pavlon needs. Idempotent: does nothing when
# all are present.
#   install-deps.sh --build   what building, packaging and running need
#   install-deps.sh           that, and the test tools and the end-to-end harness
set -euo pipefail

build_packages=(
  build-essential cmake pkg-config file gzip dpkg-dev
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-qpa-plugins libgl-dev
  libpugixml-dev libzstd-dev
  # TIFF for pictures kept as their PNG and made again on restore
  qt6-image-formats-plugins
  libxcb1-dev libx11-xcb-dev libxcb-xtest0-dev libxcb-keysyms1-dev libxcb-xfixes0-dev libxcb-xinput-dev libxcb-res0-dev libxtst-dev
  libwayland-dev libxkbcommon-dev qt6-wayland
  librsvg2-bin fonts-noto-cjk
  # run.sh's private X session when there is no display
  xvfb openbox trayer x11-utils xdotool imagemagick
)
test_packages=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xdotool xclip xsel openbox dbus-x11 x11-utils x11-xserver-utils trayer zenity mousepad
  python3-gi python3-xlib gir1.2-gtk-3.0 gir1.2-glib-2.0 libxml2-utils
  imagemagick fonts-noto-cjk python3
  desktop-file-utils appstream
  sway wl-clipboard xwayland foot
  # KDE Plasma's compositor for the KWin end-to-end test (about 140 packages, 40 MB)
  kwin-wayland
  xfce4-terminal xterm
  # editors with copy and paste keys of their own
  emacs-gtk vim-gtk3
  # the sync end-to-end tests: two engines on localhost keep one folder in step
  syncthing
)

packages=("${build_packages[@]}")
[ "${1:-}" = "--build" ] || packages+=("${test_packages[@]}")
# Extra packages of a script that needs more (scripts/test-office.sh).
[ "${1:-}" = "--build" ] || packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "install-deps: installing ${#missing[@]} packages: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: apt-get update" >&2
$SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq >/dev/null
# -q keeps apt's per-package lines (progress) and drops its progress bars.
set +e
$SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}" \
  | grep --line-buffered -E '^(Get:|Setting up|E:)' >&2
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  echo "install-deps: apt-get install failed (status $status)" >&2
  exit "$status"
fi
echo "install-deps: done" >&2
