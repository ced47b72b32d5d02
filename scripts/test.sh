#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Linux suites,
# then the Windows ones (scripts/test-windows.sh: the cross build under Wine,
# end to end against this build's stand-ins). Without a build folder the Linux
# tests are built with AddressSanitizer and UndefinedBehaviorSanitizer.
# Warnings fail the build (ZEL_WERROR).
# Usage: scripts/test.sh [--no-windows] [build-dir extra-cmake-args...]
#   --no-windows (or ZEL_SKIP_WINDOWS=1): the Linux suites alone, a quicker local run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
windows=1
[ "${ZEL_SKIP_WINDOWS:-0}" = 1 ] && windows=0
if [ "${1:-}" = --no-windows ]; then
  windows=0
  shift
fi
"$root/scripts/setup.sh"
if [ $# -eq 0 ]; then
  # Line tables are all a sanitizer report needs, and build a fifth faster than full debug information.
  set -- "$root/build/test" -DZEL_SANITIZE=address -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1
fi
dir="$1"
shift
"$root/scripts/build.sh" "$dir" -DZEL_WERROR=ON "$@"
# Every test runs once: one that fails is a fault to mend, not to run again.
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300
if [ "$windows" -eq 1 ]; then
  echo "== Windows (MinGW-w64, under Wine) =="
  windows_start=$SECONDS
  ZEL_NATIVE_BUILD="$dir" "$root/scripts/test-windows.sh"
  echo "Windows suites took $((SECONDS - windows_start)) s"
fi
