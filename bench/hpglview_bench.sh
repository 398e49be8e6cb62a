#!/usr/bin/env bash
# hpglview on the strip-chart plot of a 1,000,000-record log (about 4 million strokes,
# 96 pages, 167 MB), against hp2xx rendering the same strokes to EPS. Prints wall time and
# peak memory of each run, and hpglview's peak memory for a plot a quarter that size: it
# follows one page, not the file.
#   bench/hpglview_bench.sh [HPGLVIEW_BINARY]
# Without a binary it builds the release preset. hp2xx's row is left out where it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# -ge 1 ]]; then
  hpglview=$(realpath "$1")
else
  cmake --preset release >/dev/null
  cmake --build --preset release --target hpglview >/dev/null
  hpglview=$PWD/build/release/hpglview/hpglview
fi
tools=$PWD/tools
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=bench/measure.sh
source bench/measure.sh  # the working directory is the repository here

cd "$work"
for records in 250000 1000000; do
  python3 "$tools/hpglview_make_plot.py" "strip_$records.plt" --records "$records" \
    --markers 1000,250000,500000,750000
done
echo "plot: 1000000 records, $(stat -c %s strip_1000000.plt) bytes," \
  "$(grep -c '^PD;' strip_1000000.plt) strokes with PD"

for records in 250000 1000000; do
  mkdir "svg_$records"
  measure "hpglview, $records records" \
    sh -c "'$hpglview' strip_$records.plt svg_$records >/dev/null"
done
echo "pages: $(ls svg_1000000 | wc -l), SVG bytes: $(cat svg_1000000/*.svg | wc -c)"
rm -rf svg_250000 svg_1000000

if command -v hp2xx >/dev/null; then
  # hp2xx needs the label sizes written as "SI.25,.25"; the strokes are the same.
  sed 's/^SI\.\([0-9]*\)\.\([0-9]*\);/SI.\1,.\2;/' strip_1000000.plt >strip_hp2xx.plt
  rm strip_1000000.plt
  measure "hp2xx -m eps, 1000000 records" hp2xx -q -m eps -f strip.eps strip_hp2xx.plt
  echo "EPS bytes: $(stat -c %s strip.eps)"
else
  echo "hp2xx is not installed; no comparison"
fi
