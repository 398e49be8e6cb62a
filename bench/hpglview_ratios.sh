#!/usr/bin/env bash
# Output size against input size on plots made to multiply output: many circles, arcs, wedges,
# dashed and filled circles, polygons filled and edged again and again, hatched fills,
# overstruck labels, symbols, and pages that hold a single dot.
# Each plot is drawn as SVG, PDF and PNG on A4 and on fitted paper, and each line prints the
# plot's size, its pages, and the bytes written for each byte read (all pages together).
#   bench/hpglview_ratios.sh [HPGLVIEW_BINARY]
# Without a binary it builds one with the release preset. ONLY=NAME runs the plots whose name
# holds NAME.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# -ge 1 ]]; then
  hpglview=$(realpath "$1")
else
  cmake --preset release >/dev/null
  cmake --build --preset release --target hpglview >/dev/null
  hpglview=$PWD/build/release/hpglview/hpglview
fi
work=$(mktemp -d /tmp/hpglview_ratios.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The plots, one file each: NAME.plt.
python3 - <<'EOF'
def repeated(name, start, instruction, times, end=""):
    with open(name + ".plt", "w", encoding="latin-1", newline="") as f:
        f.write(start + "".join(instruction(i) for i in range(times)) + end)

def fixed(text):
    return lambda i: text

circle = "SP1;PA4000,5000;"
repeated("circles-cut-by-the-edge", circle, fixed("CI5000;"), 2000)
repeated("circles-on-the-paper", "SP1;PA3960,5500;", fixed("CI4200;"), 2000)
repeated("every-radius-another", circle, lambda i: f"CI{4200 + i};", 2000)
repeated("every-chord-angle-another", circle, lambda i: f"CI4000,{1.6 + i * 0.01:g};", 2000)
repeated("scaled-arcs", "SP1;SC0,1,0,1;IP0,0,1,1;PA0,5000;PD;",
         lambda i: f"AA0,0,{100 + i % 260};", 2000)
repeated("arcs-of-all-sweeps", "SP1;PA4000,5000;PD;",
         lambda i: f"AA4000,6000,{(i * 0.37) % 720 - 360:.2f};", 2000)
repeated("octagons", circle, fixed("CI3000,45;"), 2000)
repeated("ci999999999-x70000", circle, fixed("CI999999999,.5;"), 70000)
repeated("ci3000-fine-x20000", circle, fixed("CI3000,.5;"), 20000)
repeated("ci5000-x20000", circle, fixed("CI5000;"), 20000)
repeated("dashed-circles", circle + "LT2;", fixed("CI5000;"), 2000)
repeated("circles-in-polygon-mode", circle + "PM0;", fixed("CI5000;"), 2000, "PM2;FP;EP;")
repeated("wedges-filled", circle, fixed("WG3000,10,300;"), 2000)
repeated("wedges-edged", circle, fixed("EW3000,10,300;"), 2000)
repeated("wedges-every-sweep", circle, lambda i: f"WG3000,{i % 360},{1 + i % 359};", 2000)
repeated("wedges-of-visible-chords", circle, fixed("WG5000,0,360;"), 2000)
repeated("fp-again-on-2000-circles", circle + "PM0;" + "CI3000;" * 1999 + "PM2;", fixed("FP;"), 1000)
repeated("ep-again-on-2000-circles", circle + "PM0;" + "CI3000;" * 1999 + "PM2;", fixed("EP;"), 1000)
repeated("hatched-page-again", "SP1;PA0,0;FT3,15;", fixed("RA7000,10000;"), 2000)
repeated("hatched-pages-moving", "SP1;FT3,15;", lambda i: f"PA{i % 50},0;RA7000,10000;", 2000)
repeated("polygon-radii-visible-chords", circle + "PM0;", lambda i: f"CI{4300 + i};", 2000, "PM2;FP;")
repeated("dashed-ep-again", circle + "PM0;" + "CI3000;" * 200 + "PM2;LT2;", fixed("EP;"), 1000)
repeated("overstruck-label", "SP1;PA100,100;LB", fixed("a\b"), 2000, "\x03")
repeated("symbol-at-every-point", "SP1;SM*;PA100,100;PR", fixed("1,1,"), 2000, "1,1;")
repeated("dot-pages-x1000", "", fixed("PA0,0;PD;PG;"), 1000)
repeated("one-dot-page", "", fixed("PD0,0PG"), 1)
EOF

# ratio PLOT FORMAT PAPER: bytes written / bytes read, and the pages written. A run stopped
# by the bar on output (exit 1 with its message) is marked "(s)": what it kept is counted.
ratio() {
  rm -rf out
  mkdir out
  local mark=""
  if ! "$hpglview" --format="$2" --paper="$3" "$1" out/page >/dev/null 2>err; then
    grep -q "are not written: the pages would be more than" err ||
      { echo "hpglview failed on $1 ($2, $3):" >&2; cat err >&2; exit 1; }
    mark=" (s)"
  fi
  local pages written
  pages=$(find out -type f | wc -l)
  written=$(find out -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
  [[ -z $mark && $pages == 0 ]] && mark=" (0)"
  awk -v w="$written" -v r="$(stat -c %s "$1")" -v m="$mark" \
    'BEGIN {printf "%9.2f%-4s", w / r, m}'
  echo "$pages" >pages
}

printf '%-26s %8s %5s' plot bytes pages
printf '%9s    ' "SVG A4" "SVG fit" "PDF A4" "PDF fit" "PNG A4" "PNG fit"
echo
for plot in *.plt; do
  name=${plot%.plt}
  [[ -z ${ONLY:-} || $name == *"$ONLY"* ]] || continue
  line=""
  for format in svg pdf png; do
    for paper in a4 fit; do
      line+="$(ratio "$plot" "$format" "$paper")"
      [[ $format == svg && $paper == a4 ]] && svg_pages=$(cat pages)
    done
  done
  printf '%-26s %8d %5d %s\n' "$name" "$(stat -c %s "$plot")" "$svg_pages" "$line"
done
rm -rf out err
echo "(0): nothing drawn, no page written. (s): stopped by the bar on output (32 bytes per byte"
echo "read, plus 4 MiB); the pages kept. PDF: one document for all pages. PNG at 150 dpi."
