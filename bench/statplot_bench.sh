#!/usr/bin/env bash
# statplot end to end on a generated 1,000,000-record log: console to a file, to /dev/null and
# to a pseudo-terminal, against a floor program that only reads the log twice and writes as
# many bytes. Prints wall time and peak memory of each run.
#   bench/statplot_bench.sh [RECORDS]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
records=${1:-1000000}
cmake --preset release >/dev/null
cmake --build --preset release --target statplot statplot_floor >/dev/null
bin=$PWD/build/release
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 tools/make_sample_log.py --records "$records" --output "$work/statistk.vdo"
echo "log: $records records, $(stat -c %s "$work/statistk.vdo") bytes"

# shellcheck source=bench/measure.sh
source bench/measure.sh  # the working directory is the repository here

cd "$work"
measure "statplot, console to file" sh -c "'$bin/statplot/statplot' big.plt >console.txt"
plot_bytes=$(stat -c %s big.plt)
measure "statplot, console /dev/null" sh -c "'$bin/statplot/statplot' big.plt >/dev/null"
null_seconds=$(cat last)
measure "statplot, console on a pty" script -qefc "'$bin/statplot/statplot' big.plt" /dev/null >/dev/null
pty_seconds=$(cat last)
measure "floor (read twice, write)" "$bin/bench/statplot_floor" statistk.vdo floor.out "$plot_bytes"
floor_seconds=$(cat last)
echo "plot: $plot_bytes bytes"
awk -v n="$null_seconds" -v p="$pty_seconds" -v f="$floor_seconds" 'BEGIN {
  e = n - 1.0;  # the start-up pause of 1000 ms is not evaluation
  printf "evaluation %.2f s = %.2f x floor; pty vs /dev/null: %+.1f%%\n", e, e / (f > 0.001 ? f : 0.001), 100 * (p - n) / n }'
