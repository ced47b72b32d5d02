#!/usr/bin/env bash
# Makes docs/tray-menu.png and docs/windows-settings-dialog.png: the Windows
# program's notification-area icon with its menu open, and the settings
# dialog that its "Settings..." opens, from a run under Wine on a private X
# server (Xvfb), in a fresh prefix, with no simulator (the program waits for
# one and meanwhile answers its icon). Wine shows the icon in its own "Wine
# System Tray" window there, as no desktop panel holds a tray.
# Usage: scripts/screenshot-tray.sh [windows-build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" --windows
command -v import >/dev/null || apt-get install -y --no-install-recommends imagemagick
dir="$(realpath -m "${1:-$root/build/windows}")"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" --target ZelnoraEthernetSimConnect >/dev/null
exe="$dir/src/app/ZelnoraEthernetSimConnect.exe"

work="$(mktemp -d)"
export WINEDEBUG=-all WINEPREFIX="$work/prefix"
xvfb=""
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill -TERM "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

unset DISPLAY WAYLAND_DISPLAY
wine wineboot --init >/dev/null 2>&1
wineserver -w
appdata="$(winepath -u "$(wine cmd /c 'echo %APPDATA%' | tr -d '\r')")"
data="$appdata/Halvardi Limited/SimConnect Modules"
mkdir -p "$data"
# A controller is set, so that nothing asks for one; no simulator listens.
printf '[Config]\r\nDebug=0\r\nExitOnConnectError=0\r\nShowMsgNoControllers=0\r\nHostname=zelnora-01\r\nPort=10346\r\n' \
  >"$data/Zelnora Ethernet Radios.ini"
printf '[SimConnect]\r\nProtocol=IPv4\r\nAddress=127.0.0.1\r\nPort=9\r\n' >"$work/SimConnect.cfg"
wineserver -w

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
DISPLAY=":$(cat "$work/display")"
export DISPLAY

(cd "$work" && exec wine "$exe") &

# Waits for a visible window whose name matches and prints its id.
window() {
  local id=""
  for _ in $(seq 1 400); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) && [ -n "$id" ] && break
    sleep 0.05
  done
  [ -n "$id" ] || { echo "no window \"$1\"" >&2; return 1; }
  echo "$id"
}
tray=$(window '^Wine System Tray$')
eval "$(xdotool getwindowgeometry --shell "$tray")"
# Right-click on the first icon, at the left of the tray.
xdotool mousemove $((X + HEIGHT / 2)) $((Y + HEIGHT / 2)) click 3
sleep 1  # the menu opens and is drawn
# The tray and the menu below it, with a margin; the bare X root's black
# around them becomes a desktop's colour.
import -window root -crop 320x190+0+$((Y > 8 ? Y - 8 : 0)) +repage "$work/menu.png"
convert "$work/menu.png" -fill '#3a6e8f' -draw 'color 0,189 floodfill' "$root/docs/tray-menu.png"
echo "docs/tray-menu.png"
# The first item, "Settings...".
xdotool mousemove_relative 40 12 click 1
dialog=$(window '^Settings\.\.\.$')
sleep 0.5  # drawn
import -window "$dialog" "$root/docs/windows-settings-dialog.png"
echo "docs/windows-settings-dialog.png"
# The prefix goes with the program in it (cleanup).
