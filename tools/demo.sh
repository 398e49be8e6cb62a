#!/usr/bin/env bash
# Builds the programs (the install preset: only the build dependencies), plots the bundled
# sample log, shows where the plot and its SVG pages are and how to start portmon on the sample
# scenario.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh build
cmake --preset install >/dev/null
cmake --build --preset install >/dev/null

bin="$PWD/build/install"
out="$PWD/out/sample"
mkdir -p "$out"
cp samples/statistk.vdo "$out/statistk.vdo"
(cd "$out" && "$bin/statplot/statplot" sample.plt)
echo
echo "Plot file: $out/sample.plt"
(cd "$out" && "$bin/hpglview/hpglview" sample.plt)
echo "SVG pages: $out/sample-*.svg (open them in a web browser)"
echo
echo "The game-port monitor on the sample scenario (a key moves on to the window, a second key ends it):"
echo "  build/install/portmon/portmon --port=sim:samples/portmon_demo.sim"
