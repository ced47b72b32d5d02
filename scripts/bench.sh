#!/usr/bin/env bash
# Builds the Release configuration and runs the benchmark against the real
# program and the stand-ins. Arguments go to the benchmark
# (--samples N, --idle-seconds S, --bulk N, --rounds N); see docs/performance.md.
# Environment: BENCH_BUILD, the build folder (default build/release).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD:-$root/build/release}"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target zelnora-bench
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
status=0
"$build/bench/zelnora-bench" "$@" || status=$?
# Other work during the run shows here, not in the figures.
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
