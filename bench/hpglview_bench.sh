#!/bin/sh
# Benchmark of hpglview: the strip-chart plot of a 1,000,000-record log (about 4 million
# strokes, 96 pages, 167 MB) turned into SVG pages, against hp2xx rendering the same strokes
# to EPS. Reports wall time and peak memory of both, and hpglview's peak memory for a plot a
# quarter that size, to show that memory follows one page and not the file.
#
#   bench/hpglview_bench.sh HPGLVIEW_BINARY [WORK_DIR]
#
# Needs python3 and /usr/bin/time; hp2xx is optional (its row is left out without it).
set -eu

hpglview=${1:?usage: hpglview_bench.sh HPGLVIEW_BINARY [WORK_DIR]}
work=${2:-${TMPDIR:-/tmp}/hpglview_bench}
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$work"

# Wall seconds and peak resident kilobytes of a command, from /usr/bin/time -v.
measure() {
  log=$1
  shift
  /usr/bin/time -v "$@" >"$log.out" 2>"$log"
  elapsed=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log")
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")
  printf '%-44s %10s %12s\n' "$label" "$elapsed" "$peak"
}

for records in 250000 1000000; do
  plot="$work/strip_$records.plt"
  if [ ! -f "$plot" ]; then
    python3 "$here/tools/hpglview_make_plot.py" "$plot" --records "$records" \
      --markers 1000,250000,500000,750000
  fi
done

printf '%-44s %10s %12s\n' "run" "wall" "peak KiB"
for records in 250000 1000000; do
  plot="$work/strip_$records.plt"
  rm -rf "$work/svg_$records"
  mkdir -p "$work/svg_$records"
  label="hpglview, $records records ($(wc -c <"$plot") bytes)"
  measure "$work/hpglview_$records.time" "$hpglview" "$plot" "$work/svg_$records"
done
echo "pages: $(ls "$work/svg_1000000" | wc -l), SVG bytes: $(cat "$work"/svg_1000000/*.svg | wc -c)"

if command -v hp2xx >/dev/null 2>&1; then
  # hp2xx needs the label sizes as "SI.25,.25"; the strokes are the same.
  sed 's/^SI\.\([0-9]*\)\.\([0-9]*\);/SI.\1,.\2;/' "$work/strip_1000000.plt" >"$work/strip_hp2xx.plt"
  label="hp2xx -m eps, 1000000 records"
  measure "$work/hp2xx.time" hp2xx -q -m eps -f "$work/strip_hp2xx.eps" "$work/strip_hp2xx.plt"
fi
