#!/usr/bin/env bash
# Instructions a program executes per unit of work (a record, a stroke), counted by callgrind.
#   bench/callgrind_per_unit.sh UNITS UNIT_NAME COMMAND...
# Prints the total instruction count and the count per unit, then the count per unit of each
# thread that ran at least 1 % of the instructions (threads numbered as they started). Needs
# valgrind.
if [[ $# -lt 3 ]]; then
  echo "usage: callgrind_per_unit.sh UNITS UNIT_NAME COMMAND..." >&2
  exit 2
fi
units=$1
unit_name=$2
shift 2
command -v valgrind >/dev/null || { echo "valgrind is not installed (tools/deps.sh test)" >&2; exit 1; }
out=$(mktemp /tmp/callgrind.XXXXXX)
trap 'rm -f "$out" "$out"-*' EXIT
valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$out" "$@" >/dev/null 2>&1
for file in "$out"-*; do
  echo "${file##*-} $(awk '/^summary:/ {print $2}' "$file")"
done | awk -v u="$units" -v n="$unit_name" '
  {thread[NR] = $1; count[NR] = $2; total += $2}
  END {
    printf "%d instructions, %.0f per %s (%d)\n", total, total / u, n, u
    for (i = 1; i <= NR; ++i) {
      if (count[i] >= total / 100) printf "  thread %d: %.0f per %s\n", thread[i], count[i] / u, n
    }
  }'
