#!/usr/bin/env bash
# Instructions per record of statplot's evaluation, counted by callgrind: a run on a log of
# RECORDS records less a run on a log of one record, divided by RECORDS - 1.
#   bench/statplot_callgrind.sh [RECORDS]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
records=${1:-100000}
cmake --preset release >/dev/null
cmake --build --preset release --target statplot >/dev/null
bin=$PWD/build/release/statplot/statplot
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# instructions RECORDS: the instructions of one statplot run on a log of that many records.
instructions() {
  mkdir -p "$work/$1"
  python3 tools/make_sample_log.py --records "$1" --output "$work/$1/statistk.vdo"
  (cd "$work/$1" && valgrind --tool=callgrind --callgrind-out-file=callgrind.out \
     "$bin" out.plt >/dev/null 2>callgrind.log)
  awk '/^summary:/ { print $2 }' "$work/$1/callgrind.out"
}
one=$(instructions 1)
many=$(instructions "$records")
echo "instructions: $many for $records records, $one for 1 record"
awk -v a="$many" -v b="$one" -v n="$records" \
  'BEGIN { printf "instructions per record: %.0f\n", (a - b) / (n - 1) }'
echo "where they go (inclusive of callees left out):"
callgrind_annotate "$work/$records/callgrind.out" 2>/dev/null | sed -n '/^Ir/,$p' | head -25
