#!/usr/bin/env bash
# CPU use of portmon's monitor over a 10 s run with the simulated adapter, in a tmux
# terminal: user + system time of the process divided by the wall time.
#   bench/portmon_cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
seconds=${2:-10}
if [[ ! -x $build/portmon/portmon ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target portmon >/dev/null
  build=build/release
fi
command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }

socket=portmon_cpu_$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true' EXIT
# exec, so that the pane's process is portmon itself.
tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 \
  "exec env -u DISPLAY -u WAYLAND_DISPLAY $PWD/$build/portmon/portmon --port=sim:$PWD/samples/portmon_demo.sim"
pid=$(tmux -L "$socket" display-message -p '#{pane_pid}')
ticks_per_second=$(getconf CLK_TCK)

cpu_ticks() {  # utime + stime of $pid
  awk '{ print $14 + $15 }' "/proc/$pid/stat"
}

sleep 2.5  # past the two banners and their pauses
start_ticks=$(cpu_ticks)
start_ns=$(date +%s%N)
sleep "$seconds"
end_ticks=$(cpu_ticks)
end_ns=$(date +%s%N)
screen=$(tmux -L "$socket" capture-pane -p | head -2 | tail -1)

awk -v ticks=$((end_ticks - start_ticks)) -v hz="$ticks_per_second" \
    -v ns=$((end_ns - start_ns)) -v screen="$screen" 'BEGIN {
  cpu = ticks / hz; wall = ns / 1e9
  printf "monitor with sim: %.2f s CPU in %.2f s wall = %.2f%% of one core\n", cpu, wall, 100 * cpu / wall
  printf "last screen row 2: %s\n", screen
}'
