#!/usr/bin/env bash
# Builds statplot and hpglview, plots the bundled sample log and shows where the plot and
# its SVG pages are.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh build
cmake --preset dev >/dev/null
cmake --build --preset dev --target statplot hpglview >/dev/null

out="$PWD/out/sample"
mkdir -p "$out"
cp samples/statistk.vdo "$out/statistk.vdo"
(cd "$out" && "$OLDPWD/build/dev/statplot/statplot" sample.plt)
echo
echo "Plot file: $out/sample.plt"
if [[ -x build/dev/hpglview/hpglview ]]; then
  (cd "$out" && "$OLDPWD/build/dev/hpglview/hpglview" sample.plt)
  echo "SVG pages: $out/sample-*.svg (open them in a web browser)"
fi
