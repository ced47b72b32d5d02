#!/usr/bin/env bash
# Makes the pictures of the settings dialog and of a message box in docs/,
# from the real program on a private X server (Xvfb), the dialog opened from
# the stand-in simulator's add-on menu and its Test tried against the
# stand-in controller.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
command -v import >/dev/null || { apt-get install -y --no-install-recommends imagemagick || sudo apt-get install -y --no-install-recommends imagemagick; }
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)" --target ZelnoraEthernetSimConnect zelnora-sim zelnora-panels

work="$(mktemp -d)"
pids=()
cleanup() {
  # Newest first, so the X server goes last.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"

# Waits for a window of that exact title and saves it as docs/<name>.png.
shoot() {
  local title="$1" name="$2" id=""
  for _ in $(seq 1 200); do
    id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1) && [ -n "$id" ] && break
    sleep 0.05
  done
  [ -n "$id" ] || { echo "no window \"$title\"" >&2; return 1; }
  sleep 0.3  # let it finish drawing
  import -window "$id" "$root/docs/$name.png"
  echo "docs/$name.png"
}

# Starts the program in a fresh data folder with the given SimConnect port and [Config] lines.
start_program() {
  local port="$1" config="$2" data="$work/appdata/Halvardi Limited/SimConnect Modules"
  rm -rf "$work/appdata" "$work/run"
  mkdir -p "$data" "$work/run" && chmod 700 "$work/run"
  printf '[Config]\n%s\n' "$config" >"$data/Zelnora Ethernet Radios.ini"
  printf '[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort=%s\n' "$port" >"$work/SimConnect.cfg"
  (cd "$work" && APPDATA="$work/appdata" XDG_RUNTIME_DIR="$work/run" WINEPREFIX="$work/no-wine" ZEL_UI=desktop \
    exec "$build/src/app/ZelnoraEthernetSimConnect") &
  app_pid=$!
  pids+=($app_pid)
}

mkdir -p "$root/docs"

# A message box: no simulator, and the setting that ends the program then.
start_program 1 "Debug=0
ExitOnConnectError=1
ShowMsgNoControllers=0"
shoot "SimConnect Module" message-box
# A modal box waits for its button, not for signals.
xdotool search --onlyvisible --name '^SimConnect Module$' windowfocus --sync %1 key Return || true
for _ in $(seq 1 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
kill -KILL "$app_pid" 2>/dev/null || true

# The settings dialog, opened from the add-on menu.
"$build/tools/simulator/zelnora-sim" --port 0 --control-port 0 --no-stdin >"$work/sim.out" 2>/dev/null &
pids+=($!)
for _ in $(seq 1 100); do grep -q '^control port' "$work/sim.out" 2>/dev/null && break; sleep 0.05; done
sim_port=$(sed -n 's/^simconnect port \([0-9]*\)$/\1/p' "$work/sim.out")
sim_control=$(sed -n 's/^control port \([0-9]*\)$/\1/p' "$work/sim.out")
"$build/tools/panels/zelnora-panels" --port 0 --control-port 0 >"$work/panels.out" 2>/dev/null &
pids+=($!)
for _ in $(seq 1 100); do grep -q '^control port' "$work/panels.out" 2>/dev/null && break; sleep 0.05; done
panels_port=$(sed -n 's/^controller port \([0-9]*\)$/\1/p' "$work/panels.out")
start_program "$sim_port" "Debug=0
ExitOnConnectError=0
ShowMsgNoControllers=1
Hostname=127.0.0.1
Port=$panels_port"
exec 3<>"/dev/tcp/127.0.0.1/$sim_control"
printf 'wait addon About...\nselect "Configuration..."\n' >&3
read -r _ <&3 && read -r _ <&3
# Test, so that the picture shows its answer: the stand-in's boards.
id=""
for _ in $(seq 1 200); do
  id=$(xdotool search --onlyvisible --name '^Settings\.\.\.$' 2>/dev/null | head -n 1) && [ -n "$id" ] && break
  sleep 0.05
done
xdotool windowfocus --sync "$id" key alt+t
sleep 1.5  # the answer comes within the test's 3 s
shoot "Settings\\.\\.\\." settings-dialog
# The modal dialog holds the program until it closes, as the box above did.
xdotool windowfocus --sync "$id" key Escape || true
exec 3>&-
