#!/usr/bin/env bash
# Soak: the real program against the stand-in simulator and controller, through
# ROUNDS simulator link drops and ROUNDS controller link drops (default 1000 of
# each), waiting every time for the program to recover: connected again, the
# boards discovered again and a switch press reaching the simulator. Every 100
# drops (and at start and end) it prints the program's open descriptors,
# threads and RSS, and it fails when they grow: descriptors and threads must be
# back at their starting counts, RSS within 1 MB of its value after warm-up.
#
# Usage: scripts/soak.sh [ROUNDS] [SECONDS]
#   ROUNDS   simulator drops, and controller drops unless SOAK_CONTROLLER_DROPS
#            says otherwise (default 1000)
#   SECONDS  time limit (default 3600); when reached, the run stops after the
#            current drop, checks and reports what it did (exit 0 if healthy)
# Environment: SOAK_BUILD (build folder, default build/release, configured as
# Release when missing; the three programs are brought up to date),
# SOAK_CONTROLLER_DROPS, SOAK_KEEP=1 keeps the work folder.
#
# A simulator drop is recovered within a fraction of a second. A controller
# drop costs the reconnect backoff's first pause (2 s) each time, so 1000 of
# them take over half an hour; the two kinds are interleaved evenly.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-1000}"
limit="${2:-3600}"
sim_drops="$rounds"
ctl_drops="${SOAK_CONTROLLER_DROPS:-$rounds}"
build="$(realpath -m "${SOAK_BUILD:-$root/build/release}")"  # the program starts in another folder
"$root/scripts/setup.sh"

app="$build/src/app/ZelnoraEthernetSimConnect"
sim_bin="$build/tools/simulator/zelnora-sim"
panels_bin="$build/tools/panels/zelnora-panels"
if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target ZelnoraEthernetSimConnect zelnora-sim zelnora-panels >/dev/null

work="$(mktemp -d /tmp/zelnora-soak.XXXXXX)"
data="$work/Halvardi Limited/SimConnect Modules"
sim_pid=""
panels_pid=""
app_pid=""
cleanup() {
  for pid in $app_pid $panels_pid $sim_pid; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in $app_pid $panels_pid $sim_pid; do
    wait "$pid" 2>/dev/null || true
  done
  if [ "${SOAK_KEEP:-0}" = 1 ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

fail() {
  echo "soak: FAILED: $*" >&2
  local name
  for name in program.err sim.err panels.err; do
    [ -s "$work/$name" ] && { echo "--- $name" >&2; tail -n 20 "$work/$name" >&2; }
  done
  [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null && echo "--- the program is no longer running" >&2
  echo "--- last program log lines (Debug=0 writes none)" >&2
  tail -n 30 "$data/Zelnora Ethernet Radios.log" >&2 || true
  exit 1
}

# The second line a stand-in prints once both its ports listen.
port_of() {  # file word
  local file="$1" word="$2" i
  for i in $(seq 200); do
    if grep -q "^$word port " "$file" 2>/dev/null; then
      awk -v w="$word" '$1 == w && $2 == "port" {print $3; exit}' "$file"
      return
    fi
    sleep 0.05
  done
  fail "no $word port in $file"
}

"$sim_bin" --port 0 --control-port 0 --no-stdin >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
"$panels_bin" --port 0 --control-port 0 --layout 1=5002 >"$work/panels.out" 2>"$work/panels.err" &
panels_pid=$!
sim_port="$(port_of "$work/sim.out" simconnect)"
sim_control="$(port_of "$work/sim.out" control)"
panels_port="$(port_of "$work/panels.out" controller)"
panels_control="$(port_of "$work/panels.out" control)"

exec 3<>"/dev/tcp/127.0.0.1/$sim_control"
exec 4<>"/dev/tcp/127.0.0.1/$panels_control"

# One command on a control channel (file descriptor $1), answered by its
# final line (ok or error).
ask() {
  local fd="$1" name="$2" line
  shift 2
  printf '%s\n' "$*" >&"$fd"
  while IFS= read -r line <&"$fd"; do
    line="${line%$'\r'}"
    case "$line" in ok* | error*) echo "$line"; return ;; esac
  done
  fail "$name control channel closed"
}
sim() { ask 3 simulator "$@"; }
panels() { ask 4 controller "$@"; }

mkdir -p "$data"
printf '[Config]\nDebug=0\nExitOnConnectError=0\nShowMsgNoControllers=1\nHostname=127.0.0.1\nPort=%s\n' \
  "$panels_port" >"$data/Zelnora Ethernet Radios.ini"
printf '[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort=%s\n' "$sim_port" >"$work/SimConnect.cfg"
(
  cd "$work"
  APPDATA="$work" HOME="$work" XDG_RUNTIME_DIR="$work" WINEPREFIX="$work/no-prefix" ZEL_UI=headless \
    exec "$app" >"$work/program.out" 2>"$work/program.err"
) &
app_pid=$!

[ "$(sim "wait-timeout 20000")" = ok ] || fail "simulator control"
answer="$(sim "wait clients 1")"
[ "$answer" = "ok 1" ] || fail "the program did not connect to the simulator ($answer)"
sim "wait addon About..." >/dev/null
[ "$(sim "sim start")" = "ok running" ] || fail "simulation did not start"
sim "wait-timeout 500" >/dev/null

# Recovered: a transfer press reaches the simulator. Presses made while the
# boards are still being discovered are ignored, so it is tried again.
recovered() {
  local i
  for i in $(seq 60); do
    sim "events clear" >/dev/null
    case "$(panels "click 1 1")" in
      "ok sent"*)
        case "$(sim "wait event COM_STBY_RADIO_SWAP")" in ok*) return 0 ;; esac
        ;;
      *) sleep 0.1 ;;
    esac
  done
  return 1
}

fds() { ls "/proc/$app_pid/fd" | wc -l; }
threads() { ls "/proc/$app_pid/task" | wc -l; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$app_pid/status"; }
report() {  # label
  printf '%-12s sim drops %5d  controller drops %5d  %5d s  fds %3d  threads %2d  RSS %6d kB\n' \
    "$1" "$sim_done" "$ctl_done" "$((SECONDS - started))" "$(fds)" "$(threads)" "$(rss_kb)"
}

sim_done=0
ctl_done=0
started=$SECONDS
recovered || fail "the program never became usable"
start_fds="$(fds)"
start_threads="$(threads)"
report start

total=$((sim_drops + ctl_drops))
warmup=$((total / 10 < 20 ? (total < 20 ? total : 20) : total / 10))
base_rss=""
done_total=0
timed_out=0
while [ "$done_total" -lt "$total" ]; do
  if [ $((SECONDS - started)) -ge "$limit" ]; then
    timed_out=1
    break
  fi
  # Interleaved evenly: the kind that is further behind its share goes next.
  if [ "$ctl_done" -ge "$ctl_drops" ] ||
    { [ "$sim_done" -lt "$sim_drops" ] && [ $((sim_done * ctl_drops)) -le $((ctl_done * sim_drops)) ]; }; then
    [ "$(sim "drop")" = "ok 1" ] || fail "simulator drop $((sim_done + 1)): no client to drop"
    [ "$(sim "wait-timeout 20000")" = ok ] || fail "simulator control"
    [ "$(sim "wait clients 1")" = "ok 1" ] || fail "simulator drop $((sim_done + 1)): the program did not come back"
    sim "wait-timeout 500" >/dev/null
    recovered || fail "simulator drop $((sim_done + 1)): no recovery"
    sim_done=$((sim_done + 1))
  else
    [ "$(panels "disconnect")" = "ok disconnected" ] || fail "controller drop $((ctl_done + 1)): no client"
    recovered || fail "controller drop $((ctl_done + 1)): no recovery"
    ctl_done=$((ctl_done + 1))
  fi
  done_total=$((done_total + 1))
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
  if [ -z "$base_rss" ] && [ "$done_total" -ge "$warmup" ]; then
    base_rss="$(rss_kb)"
    report warm
  fi
  if [ $((done_total % 100)) -eq 0 ]; then report "$done_total"; fi
done
report end

status=0
end_fds="$(fds)"
end_threads="$(threads)"
end_rss="$(rss_kb)"
if [ "$end_fds" -ne "$start_fds" ]; then
  echo "soak: descriptors grew: $start_fds at start, $end_fds at end" >&2
  status=1
fi
if [ "$end_threads" -ne "$start_threads" ]; then
  echo "soak: threads grew: $start_threads at start, $end_threads at end" >&2
  status=1
fi
if [ -n "$base_rss" ] && [ $((end_rss - base_rss)) -gt 1024 ]; then
  echo "soak: RSS grew by $((end_rss - base_rss)) kB after warm-up ($base_rss kB -> $end_rss kB)" >&2
  status=1
fi
if [ "$timed_out" = 1 ]; then
  echo "soak: time limit of $limit s reached after $sim_done simulator and $ctl_done controller drops"
fi
if [ "$status" = 0 ]; then
  echo "soak: OK: $sim_done simulator drops and $ctl_done controller drops recovered in $((SECONDS - started)) s"
fi
exit "$status"
