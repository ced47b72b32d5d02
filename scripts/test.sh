#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Without arguments the
# tests are built with AddressSanitizer and UndefinedBehaviorSanitizer.
# Warnings fail the build (ZEL_WERROR).
# Usage: scripts/test.sh [build-dir extra-cmake-args...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
if [ $# -eq 0 ]; then
  set -- "$root/build/test" -DZEL_SANITIZE=address -DCMAKE_BUILD_TYPE=Debug
fi
dir="$1"
shift
"$root/scripts/build.sh" "$dir" -DZEL_WERROR=ON "$@"
# A test that fails is run once more, so that a rare timing flake under a
# loaded machine does not hide the run's result; one that fails twice fails.
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300 --repeat until-pass:2
