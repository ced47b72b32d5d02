#!/usr/bin/env bash
# Makes docs/windows-setup-finished.png: the Windows setup's finish page, with
# what it registered, from a run under Wine on a private X server (Xvfb), in a
# fresh prefix with fixture simulators.
# Usage: scripts/screenshot-setup.sh [windows-build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" --windows
command -v import >/dev/null || apt-get install -y --no-install-recommends imagemagick
dir="$(realpath -m "${1:-$root/build/windows}")"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" --target dist >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$dir/CMakeCache.txt")
setup="$dir/ZelnoraEthernetRadios-$version-win64-setup.exe"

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
wine reg add 'HKLM\Software\Microsoft\Microsoft Games\Flight Simulator\10.0' /v SetupPath /d 'C:\FSX' /reg:32 /f \
  >/dev/null
appdata="$(winepath -u "$(wine cmd /c 'echo %APPDATA%' | tr -d '\r')")"
# Microsoft Flight Simulator 2020 from Steam: its data folder.
mkdir -p "$appdata/Microsoft Flight Simulator"
wineserver -w

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
DISPLAY=":$(cat "$work/display")"
export DISPLAY

wine "$setup" &
title="Zelnora Ethernet Radios Setup"
window() {
  local id=""
  for _ in $(seq 1 400); do
    id=$(xdotool search --onlyvisible --name "^${title}" 2>/dev/null | head -n 1) && [ -n "$id" ] && break
    sleep 0.05
  done
  [ -n "$id" ] || { echo "no window \"$title\"" >&2; return 1; }
  echo "$id"
}
# Presses the page's default button (Next, Install, Finish).
next() {
  sleep 0.5  # the page is drawn
  xdotool windowfocus --sync "$(window)" key Return
}
next  # welcome
next  # folder: Install, then on to the finish page
for _ in $(seq 1 400); do
  grep -qs 'Zelnora Ethernet Radios' "$appdata/Microsoft/FSX/EXE.XML" && break
  sleep 0.05
done
sleep 1
import -window "$(window)" "$root/docs/windows-setup-finished.png"
echo "docs/windows-setup-finished.png"
next  # finish
timeout 60 wineserver -w
