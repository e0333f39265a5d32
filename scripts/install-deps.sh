#!/usr/bin/env bash
# Installs every Debian package that building, testing and the end-to-end
# harness need. Idempotent and quiet: does nothing when all are present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libpugixml-dev
  libxcb1-dev libx11-xcb-dev libxcb-xtest0-dev libxcb-keysyms1-dev libxcb-xfixes0-dev libxtst-dev
  libwayland-dev libxkbcommon-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xdotool xclip xsel openbox dbus-x11 x11-utils x11-xserver-utils trayer zenity mousepad
  python3-gi python3-xlib gir1.2-gtk-3.0 gir1.2-glib-2.0 libxml2-utils
  imagemagick fonts-noto-cjk python3
  sway wl-clipboard qt6-wayland
  xfce4-terminal xterm
)

# Extra packages of a script that needs more (scripts/test-office.sh).
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq >/dev/null
$SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
