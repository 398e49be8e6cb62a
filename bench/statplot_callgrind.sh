#!/usr/bin/env bash
# Instructions per record of statplot's evaluation, counted by callgrind: a run on a log of
# RECORDS records less a run on a log of one record, divided by RECORDS - 1. Counted with the
# console on /dev/null and on a pseudo-terminal (script), where the row is painted now and
# then instead of every update being written; unlike wall time on a busy machine, the counts
# come out the same from one run to the next.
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

# instructions RECORDS CONSOLE: the instructions of one statplot run on a log of that many
# records, its console on /dev/null ("null") or on a pseudo-terminal ("pty").
instructions() {
  local dir=$work/$1-$2
  mkdir -p "$dir"
  python3 tools/make_sample_log.py --records "$1" --output "$dir/statistk.vdo"
  local command="valgrind --tool=callgrind --callgrind-out-file=callgrind.out '$bin' out.plt"
  if [[ $2 == pty ]]; then
    (cd "$dir" && script -qefc "$command 2>callgrind.log" /dev/null >/dev/null)
  else
    (cd "$dir" && eval "$command" >/dev/null 2>callgrind.log)
  fi
  awk '/^summary:/ { print $2 }' "$dir/callgrind.out"
}
for console in null pty; do
  one=$(instructions 1 "$console")
  many=$(instructions "$records" "$console")
  echo "console on $console: instructions: $many for $records records, $one for 1 record"
  awk -v a="$many" -v b="$one" -v n="$records" -v c="$console" \
    'BEGIN { printf "console on %s: instructions per record: %.0f\n", c, (a - b) / (n - 1) }'
done
echo "where they go with the console on /dev/null (inclusive of callees left out):"
callgrind_annotate "$work/$records-null/callgrind.out" 2>/dev/null | sed -n '/^Ir/,$p' | head -25
