#!/usr/bin/env bash
# Cross-builds the Windows executable and the unit suites with MinGW-w64 and
# runs them under Wine: headless, in a Wine prefix of its own that is removed
# afterwards (among them the packaging tests, which make the zip and the
# setup and install and uninstall the setup in a fresh prefix of their own);
# then the executable end to end against the native stand-ins;
# then the desktop tests again on a virtual display (Xvfb).
# Installs what is missing first (scripts/setup.sh --windows). Warnings fail
# the build (ZEL_WERROR).
# Usage: scripts/test-windows.sh [build-dir [extra-cmake-args...]]
# ZEL_NATIVE_BUILD: a Linux build folder whose stand-ins and end-to-end
# program serve (scripts/test.sh passes its own); without it they are built
# in build/wine-e2e-native.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" --windows
dir="$(realpath -m "${1:-$root/build/windows}")"
shift || true

# Nothing may wait for a display: no X server, no Wine debug chatter, and a
# fresh prefix so that no earlier run's settings or registry leak in.
unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all
WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/zelnora-wine.XXXXXX")"
export WINEPREFIX
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# The prefix is made once here; test discovery and the parallel tests then share it.
wine wineboot --init >/dev/null 2>&1
wineserver -w

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DZEL_WERROR=ON "${launcher[@]}" "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300

# The executable under Wine against the stand-ins, which run natively.
native="${ZEL_NATIVE_BUILD:-$root/build/wine-e2e-native}"
if [ -z "${ZEL_NATIVE_BUILD:-}" ]; then
  native_launcher=()
  command -v ccache >/dev/null && native_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release "${native_launcher[@]}" >/dev/null
fi
cmake --build "$native" -j "$(nproc)" --target e2e_wine_tests
e2e_start=$SECONDS
ZEL_WINDOWS_BUILD="$dir" "$native/tests/wine_e2e/e2e_wine_tests"
echo "Windows end-to-end suite took $((SECONDS - e2e_start)) s"
# The dialog and message boxes once more on a virtual display, where they can
# be shown and driven (the Wine session starts anew with that display).
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
xvfb-run -a -s "-noreset -screen 0 1024x768x24" "$root/scripts/wine-desktop-session.sh" \
  ctest --test-dir "$dir" --output-on-failure -L desktop --timeout 300
