#!/usr/bin/env bash
# Clang's thread-safety analysis over the program: its libraries and the
# executable (not the tests), with every finding an error. The locks and what
# they guard are declared with the macros of src/platform/thread_annotations.h.
# Usage: scripts/thread-safety.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build/thread-safety}"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g0 -DZEL_THREAD_SAFETY=ON -DZEL_WERROR=ON >/dev/null
cmake --build "$dir" --target ZelnoraEthernetSimConnect
echo "thread-safety: clean"
