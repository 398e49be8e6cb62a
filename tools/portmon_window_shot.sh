#!/usr/bin/env bash
# A picture of portmon's trace window without a display of your own: runs portmon on a
# private Xvfb with a scenario file, ends the monitor with a key, lets the trace run for a
# while and saves the window as a PNG (xwd, then ImageMagick's convert).
#   tools/portmon_window_shot.sh [SCENARIO] [SECONDS] [OUTPUT.png] [PORTMON]
set -euo pipefail
cd "$(dirname "$0")/.."
scenario=$(realpath "${1:-samples/portmon_demo.sim}")
seconds=${2:-10}
output=${3:-portmon_trace.png}
portmon=$(realpath "${4:-build/dev/portmon/portmon}")
for tool in Xvfb tmux xwd xwininfo convert; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
[[ -x $portmon ]] || { echo "no portmon at $portmon (build it first)" >&2; exit 1; }

work=$(mktemp -d)
socket=portmon_shot_$$
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
server=$!
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
display=:$(cat "$work/display")

tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 \
  "DISPLAY=$display SDL_VIDEODRIVER=x11 $portmon --port=sim:$scenario; sleep 600"
sleep 2.5                               # the two banners and their pauses
tmux -L "$socket" send-keys Space      # ends the monitor
sleep "$seconds"
title='portmon: axis 1 magenta (buttons 3/4 change it), 2 green, 3 cyan, 4 red; any key ends'
id=$(xwininfo -display "$display" -name "$title" | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
[[ -n $id ]] || { echo "no portmon window" >&2; exit 1; }
xwd -display "$display" -silent -id "$id" -out "$work/window.xwd"
convert "$work/window.xwd" "$output"
tmux -L "$socket" send-keys q
echo "$output"
