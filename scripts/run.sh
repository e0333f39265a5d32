#!/usr/bin/env bash
# Installs what is missing, builds, and starts Pavlon on the current X
# display. Without one, starts a private virtual X session (Xvfb, openbox,
# a tray host) and runs Pavlon inside it.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only what building and running need: the test tools come with scripts/test.sh.
bash scripts/install-deps.sh --build
PAVLON_BUILD_TESTS=OFF PAVLON_BUILD_BENCH=OFF bash scripts/build.sh
bin="$(pwd)/${PAVLON_BUILD_DIR:-build}/bin/pavlon"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "Pavlon runs in the tray of $DISPLAY (Ctrl+Shift+C copies into a new clip, Ctrl+Shift+V shows the window)."
  exec "$bin"
fi

session=$(pwd)/.run
mkdir -p "$session"
rm -f "$session/wm-ready"
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -t 15 num <&3 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$num" NO_AT_BRIDGE=1 QT_QPA_PLATFORM=xcb
pids=($xvfb)
cleanup() { kill "${pids[@]}" 2>/dev/null || true; }
trap cleanup EXIT INT TERM
openbox --startup "touch $session/wm-ready" >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 150); do [ -f "$session/wm-ready" ] && break; sleep 0.1; done
trayer --edge top --align right --widthtype pixel --width 120 --height 24 >/dev/null 2>&1 & pids+=($!)
"$bin" & pavlon=$!; pids+=($pavlon)
sleep 2
shot="$session/screenshot.png"
import -window root "$shot" 2>/dev/null || true
cat <<MSG
Pavlon is running in a private X session on $DISPLAY (no display was available).
  Look at it:      DISPLAY=$DISPLAY import -window root $shot   (a first one is there now)
  Show the window: DISPLAY=$DISPLAY xdotool key ctrl+shift+v
  Copy into it:    DISPLAY=$DISPLAY xdotool key ctrl+shift+c   (in a program of that display)
Press Ctrl+C here to stop the session.
MSG
wait "$pavlon"
