#!/usr/bin/env bash
# What plots made to cost drawing time make hpglview spend on PNG pages: polygons filled and
# edged again and again (in one pattern, in turns, in pens taking turns), dashes that begin
# afresh or run on from one edging into the next, dashes shorter than the pen is wide.
# Each plot runs RUNS times (default 3), interleaved with the floor (bench/hpglview_floor.c:
# reads the plot, writes files of the pictures' sizes), every output deleted before each run.
# Each line prints the plot's size, the medians of hpglview and of the floor, and what
# hpglview spends beyond the floor per kilobyte of plot.
#   bench/hpglview_png_cost.sh [HPGLVIEW_BINARY FLOOR_BINARY]
# Without binaries it builds them with the release preset. ONLY=NAME runs the plots whose
# name holds NAME.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# -ge 2 ]]; then
  hpglview=$(realpath "$1")
  floor=$(realpath "$2")
else
  cmake --preset release >/dev/null
  cmake --build --preset release --target hpglview hpglview_floor >/dev/null
  hpglview=$PWD/build/release/hpglview/hpglview
  floor=$PWD/build/release/bench/hpglview_floor
fi
runs=${RUNS:-3}
work=$(mktemp -d /tmp/hpglview_png_cost.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - <<'EOF'
def write(name, text):
    with open(name + ".plt", "w", encoding="latin-1", newline="") as f:
        f.write(text)

start = "SP1;PA4000,5000;PM0;"
same = start + "CI3000;" * 1999 + "PM2;"
radii = start + "".join(f"CI{1000 + i};" for i in range(2000)) + "PM2;"
write("fp-again-on-2000-circles", same + "FP;" * 1000)
write("ep-again-on-2000-circles", same + "EP;" * 1000)
write("fp-and-ep-in-turn", same + "FP;EP;" * 100)
write("dashed-ep-afresh", start + "".join(f"CI{1000 + 10 * i};" for i in range(200)) + "PM2;LT2;PA0,0;" + "EP;" * 1000)
write("dashed-ep-running-on-x100", start + "CI3000;" * 200 + "PM2;LT2;" + "EP;" * 100)
write("pens-in-turn-fp-x10", radii + "SP1;FP;SP2;FP;" * 5)
write("dashes-shorter-than-the-pen", "SP1;LT2,0.001;PA0,0;PD;" + "PA8000,11000;PA0,0;" * 100)
EOF

# run NAME COMMAND...: times one run into NAME.times (microsecond clock).
run() {
  local name=$1
  shift
  rm -rf out
  mkdir out
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  local stop=$EPOCHREALTIME
  echo "$start $stop" | awk '{printf "%.6f\n", $2 - $1}' >>"$name.times"
}
median() { sort -g "$1" | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

printf '%-30s %8s %12s %10s %12s\n' plot bytes "hpglview s" "floor s" "s per KB"
for plot in *.plt; do
  name=${plot%.plt}
  [[ -z ${ONLY:-} || $name == *"$ONLY"* ]] || continue
  rm -rf out
  mkdir out
  "$hpglview" --format=png "$plot" out/page >/dev/null
  mapfile -t sizes < <(ls out | sort -t- -k2 -n | while read -r file; do stat -c %s "out/$file"; done)
  rm -f "$name-floor.times" "$name-view.times"
  for ((i = 0; i < runs; ++i)); do
    run "$name-floor" "$floor" "$plot" out/page "${sizes[@]}"
    run "$name-view" "$hpglview" --format=png "$plot" out/page
  done
  view=$(median "$name-view.times")
  base=$(median "$name-floor.times")
  bytes=$(stat -c %s "$plot")
  awk -v n="$name" -v b="$bytes" -v v="$view" -v f="$base" \
    'BEGIN {printf "%-30s %8d %12.3f %10.3f %12.3f\n", n, b, v, f, (v - f) / (b / 1024)}'
done
rm -rf out
echo "PNG at 150 dpi on A4; medians of $runs runs."
