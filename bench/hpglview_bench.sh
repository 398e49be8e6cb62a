#!/usr/bin/env bash
# hpglview against its floor on the strip-chart plot of a 1,000,000-record log (about 4 million
# strokes, 96 pages, 167 MB of plot, 257 MB of SVG). The floor (bench/hpglview_floor.c) reads the
# plot and writes files of the same page sizes, nothing else. Runs are interleaved, every output
# is deleted before each run, and the median and minimum of RUNS (default 7) are printed, then
# hpglview's peak memory, then the ratio of the medians.
#   bench/hpglview_bench.sh [HPGLVIEW_BINARY FLOOR_BINARY]
# Without binaries it builds them with the release preset.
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
runs=${RUNS:-7}
tools=$PWD/tools
work=$(mktemp -d /tmp/hpglview_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 "$tools/hpglview_make_plot.py" strip.plt --records 1000000 \
  --markers 1000,250000,500000,750000
mkdir out
"$hpglview" strip.plt out/page >/dev/null
mapfile -t sizes < <(ls out | sort -t- -k2 -n | while read -r name; do stat -c %s "out/$name"; done)
echo "plot: $(stat -c %s strip.plt) bytes, $(grep -c '^PD;' strip.plt) strokes with PD;" \
  "${#sizes[@]} pages, $(cat out/* | wc -c) bytes of SVG"

# run NAME COMMAND...: times one run into NAME.times (microsecond clock), peak KB into NAME.kb.
run() {
  local name=$1
  shift
  rm -rf out
  mkdir out
  local start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o kb "$@" >/dev/null
  local stop=$EPOCHREALTIME
  echo "$start $stop" | awk '{printf "%.6f\n", $2 - $1}' >>"$name.times"
  cat kb >>"$name.kb"
}
for ((i = 0; i < runs; ++i)); do
  run floor "$floor" strip.plt out/page "${sizes[@]}"
  run hpglview "$hpglview" strip.plt out/page
done
rm -rf out

median() { sort -g "$1" | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
minimum() { sort -g "$1" | head -1; }
for name in floor hpglview; do
  printf '%-9s median %.3f s  min %.3f s  peak %d KB  (%d runs)\n' "$name" "$(median "$name.times")" \
    "$(minimum "$name.times")" "$(sort -n "$name.kb" | tail -1)" "$runs"
done
awk -v v="$(median hpglview.times)" -v f="$(median floor.times)" \
  'BEGIN {printf "ratio hpglview / floor (medians): %.2f\n", v / f}'
