#!/usr/bin/env bash
# Runs the program against the stand-in simulator and the stand-in controller
# (default panel layout) on free loopback ports, each in a folder of its own
# under build/demo, and serves the panels as a web page. Ctrl+C stops all three.
#   scripts/demo.sh --screenshot FILE.png   instead takes a picture of the page
#                                            with headless Chromium and stops
#   scripts/demo.sh --as msfs2020            the stand-in plays another simulator
#                                            (fsx, p3d4, msfs2020, msfs2024); with
#                                            a newer one the picture shows COM1's
#                                            standby on the 8.33 kHz channel 118.005
# ZEL_DEMO_BUILD names another build folder (default build/release),
# ZEL_DEMO_NO_BUILD=1 takes its programs as they are (no set-up, no build),
# ZEL_DEMO_DIR another folder of its own for the run (default build/demo;
# emptied first).
set -euo pipefail
screenshot=""
persona=fsx
while [ $# -gt 0 ]; do
  case "$1" in
    --screenshot) screenshot="$(realpath -m "${2:?--screenshot needs a file name}")"; shift 2 ;;
    --as) persona="${2:?--as needs a simulator}"; shift 2 ;;
    *) echo "usage: scripts/demo.sh [--as fsx|p3d4|msfs2020|msfs2024] [--screenshot FILE.png]" >&2; exit 2 ;;
  esac
done
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZEL_DEMO_BUILD:-$root/build/release}"
if [ "${ZEL_DEMO_NO_BUILD:-0}" != 1 ]; then
  "$root/scripts/setup.sh"
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
  cmake --build "$build" -j "$(nproc)" --target ZelnoraEthernetSimConnect zelnora-sim zelnora-panels
fi

demo="$(realpath -m "${ZEL_DEMO_DIR:-$root/build/demo}")"
rm -rf "$demo"
mkdir -p "$demo/appdata" "$demo/work" "$demo/runtime"
chmod 700 "$demo/runtime"

# The stand-ins and the program run in sessions of their own, so that Ctrl+C
# in this terminal reaches this script alone and it stops them in order.
pids=()
stop_all() {
  trap - INT TERM HUP EXIT
  echo
  echo "Stopping..."
  # The program first, while the stand-ins still run: it clears the panels and
  # leaves the controller, and the page shows that. The stand-ins then, once
  # the controller has seen the program go.
  if [ -n "${app_pid:-}" ]; then
    kill -TERM "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    if [ -n "${panels_control:-}" ] && { exec 3<>"/dev/tcp/127.0.0.1/$panels_control"; } 2>/dev/null; then
      printf 'wait 5000 noclient\n' >&3
      read -r _ <&3 || true
      exec 3>&-
    fi
  fi
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  echo "Stopped."
}
trap 'stop_all; exit 130' INT
trap 'stop_all; exit 143' TERM
trap 'stop_all; exit 129' HUP
trap stop_all EXIT

# Reads "<word> port N" from a stand-in's output, waiting until it is there.
port_of() {
  local file="$1" word="$2" port=""
  for _ in $(seq 1 200); do
    port=$(sed -n "s/^$word port \([0-9]*\)$/\1/p" "$file" | head -n 1)
    [ -n "$port" ] && { echo "$port"; return 0; }
    sleep 0.05
  done
  echo "no '$word port' line in $file" >&2
  return 1
}

setsid "$build/tools/simulator/zelnora-sim" --as "$persona" --port 0 --control-port 0 --no-stdin \
  >"$demo/sim.out" 2>"$demo/sim.log" &
pids+=($!)
setsid "$build/tools/panels/zelnora-panels" --port 0 --control-port 0 --http-port 0 --http-control \
  >"$demo/panels.out" 2>"$demo/panels.log" &
pids+=($!)
sim_port=$(port_of "$demo/sim.out" simconnect)
sim_control=$(port_of "$demo/sim.out" control)
panels_port=$(port_of "$demo/panels.out" controller)
panels_control=$(port_of "$demo/panels.out" control)
panels_http=$(port_of "$demo/panels.out" http)

data="$demo/appdata/Halvardi Limited/SimConnect Modules"
mkdir -p "$data"
# The single radios start assigned (COMM in 2 as COM1, NAV in 3 as NAV1, ADF
# in 4 as ADF1), so that every panel shows its radio at once.
cat >"$data/Zelnora Ethernet Radios.ini" <<INI
[Config]
Debug=1
ExitOnConnectError=0
ShowMsgNoControllers=1
Hostname=127.0.0.1
Port=$panels_port
[Board]
220486=0
320485=4
420487=2
INI
cat >"$demo/work/SimConnect.cfg" <<CFG
[SimConnect]
Protocol=IPv4
Address=127.0.0.1
Port=$sim_port
CFG

(cd "$demo/work" && APPDATA="$demo/appdata" XDG_RUNTIME_DIR="$demo/runtime" WINEPREFIX="$demo/no-wine" \
  exec setsid "$build/src/app/ZelnoraEthernetSimConnect") &
app_pid=$!

# Start the simulation once the program is connected, so it connects to the controller.
exec 3<>"/dev/tcp/127.0.0.1/$sim_control"
printf 'wait clients 1\nsim start\n' >&3
read -r _ <&3 && read -r _ <&3
exec 3>&-

if [ -n "$screenshot" ]; then
  # Wait until the program has written every panel (the stand-in simulator's
  # first values), then take the picture.
  waits=('digits 1 118.000118.025' 'led 1 9 on' 'digits 2 "118.00 118.02"' 'digits 3 "110.50 113.90"'
         'digits 4 "0350.0 0350.0"' 'digits 5 1200')
  exec 3<>"/dev/tcp/127.0.0.1/$panels_control"
  for w in "${waits[@]}"; do
    printf 'wait 15000 %s\n' "$w" >&3
    read -r answer <&3
    [ "${answer%% *}" = ok ] || { echo "the panels did not show $w: $answer" >&2; exit 1; }
  done
  case "$persona" in
    msfs*)
      # COM1 in 8.33 kHz mode with its standby on a channel between two 25 kHz steps.
      exec 4<>"/dev/tcp/127.0.0.1/$sim_control"
      printf 'set "COM SPACING MODE:1" 1\nset "COM STANDBY FREQUENCY:1" 118.005 MHz\n' >&4
      read -r _ <&4 && read -r _ <&4
      exec 4>&-
      for w in 'digits 1 118.000118.005' 'digits 2 "118.00 18.005"'; do
        printf 'wait 15000 %s\n' "$w" >&3
        read -r answer <&3
        [ "${answer%% *}" = ok ] || { echo "the panels did not show $w: $answer" >&2; exit 1; }
      done
      ;;
  esac
  exec 3>&-
  profile="$(mktemp -d)"
  mkdir -p "$(dirname "$screenshot")"
  chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" --hide-scrollbars \
    --window-size=1240,1110 --screenshot="$screenshot" "http://127.0.0.1:$panels_http/" 2>"$demo/chromium.log"
  rm -rf "$profile"
  echo "Screenshot of the panels page: $screenshot"
  exit 0
fi

cat <<TEXT

Panels page: http://127.0.0.1:$panels_http/

Zelnora Ethernet Radios is running against the stand-ins.

  Stand-in simulator:  SimConnect port $sim_port, control port $sim_control   (log: $demo/sim.log)
  Stand-in controller: controller port $panels_port, control port $panels_control, page port $panels_http
                       (log: $demo/panels.log)
  Program log:         $data/Zelnora Ethernet Radios.log

Drive them with any line client, for example:
  nc 127.0.0.1 $panels_control      then: show 1 | click 1 1 | turn 1 2 1 | click 1 4 | help
  nc 127.0.0.1 $sim_control      then: vars | set "AVIONICS MASTER SWITCH" 0 | select "About..." | texts | help
(without nc: exec 3<>/dev/tcp/127.0.0.1/PORT; echo "show 1" >&3; head -n 3 <&3)

To assign the single radios again through the simulator's menus:
  nc 127.0.0.1 $sim_control      then: select "Reset SINGLE Radio Assignments" | answer 1 (Yes)
                                       menus | answer N   (one radio at a time; the one asked for shows moving dashes)

Press Ctrl+C to stop all three.
TEXT
wait "$app_pid" || true
app_pid=""
