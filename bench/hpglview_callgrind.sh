#!/usr/bin/env bash
# hpglview's instructions per stroke on the strip-chart plot of a 100,000-record log.
#   bench/hpglview_callgrind.sh [HPGLVIEW_BINARY]
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# -ge 1 ]]; then
  hpglview=$(realpath "$1")
else
  cmake --preset release >/dev/null
  cmake --build --preset release --target hpglview >/dev/null
  hpglview=$PWD/build/release/hpglview/hpglview
fi
bench=$PWD/bench
work=$(mktemp -d /tmp/hpglview_callgrind.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 tools/hpglview_make_plot.py "$work/strip.plt" --records 100000 --markers 1000
mkdir "$work/out"
# Each stroke of a curve, a grid line or a marker is one PD; a frame (EA) is four more.
strokes=$(($(grep -c '^PD;' "$work/strip.plt") + 4 * $(grep -c '^EA' "$work/strip.plt")))
"$bench/callgrind_per_unit.sh" "$strokes" stroke "$hpglview" "$work/strip.plt" "$work/out/page"
