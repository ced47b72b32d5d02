#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UBSan) in build/fuzz
# and runs each in turn, starting from its seed corpus in fuzz/corpus/<target>
# and from what earlier runs found (build/fuzz/corpus/<target>). Prints the
# executions, speed, coverage and crashes of every target; exits non-zero when
# any target crashed, leaked, ran out of memory or timed out. Crashing inputs
# are kept in build/fuzz/artifacts/<target>/.
# Usage: scripts/fuzz.sh [SECONDS]      each target for SECONDS (default 60)
# Environment: FUZZ_RUNS=N     stop each target after N executions (or SECONDS)
#              FUZZ_TARGETS="a b"  only these targets
#              FUZZ_JOBS=N     build jobs (default: the number of cores)
#              FUZZ_LOGS=DIR   where each target's output goes (default build/fuzz/logs)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
"$root/scripts/setup.sh" --fuzz

dir="$root/build/fuzz"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DZEL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "${launcher[@]}" >/dev/null
cmake --build "$dir" -j "${FUZZ_JOBS:-$(nproc)}" --target zel_fuzzers

all_targets=$(cd "$root/fuzz/corpus" && ls -d -- */ | tr -d /)
targets="${FUZZ_TARGETS:-$all_targets}"
limit=(-max_total_time="$seconds")
[ -n "${FUZZ_RUNS:-}" ] && limit+=(-runs="$FUZZ_RUNS")

failed=0
summary=()
for target in $targets; do
  binary="$dir/fuzz/${target}_fuzzer"
  [ -x "$binary" ] || { echo "no fuzz target $target" >&2; exit 2; }
  work="$dir/corpus/$target"
  artifacts="$dir/artifacts/$target"
  mkdir -p "$work" "$artifacts"
  log="${FUZZ_LOGS:-$dir/logs}/$target.log"
  mkdir -p "$(dirname "$log")"
  echo "== $target (${limit[*]})"
  status=0
  "$binary" "${limit[@]}" -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$root/fuzz/corpus/$target" \
    >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1 || true)
  crashes=$(grep -c '^SUMMARY: ' "$log" || true)
  [ "$status" -ne 0 ] && [ "$crashes" -eq 0 ] && crashes=1
  line=$(printf '%-22s executions %10s  exec/s %7s  %-22s crashes %s' "$target" "${runs:-?}" "${speed:-?}" \
    "${coverage:-cov: ?}" "$crashes")
  echo "$line"
  summary+=("$line")
  if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    failed=1
    grep -E '^==[0-9]+==|^SUMMARY|Test unit written' "$log" | head -n 5 || true
    echo "   full output: $log"
  fi
done
echo "== summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
