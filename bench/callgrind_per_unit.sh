#!/usr/bin/env bash
# Instructions a program executes per unit of work (a record, a stroke), counted by callgrind.
#   bench/callgrind_per_unit.sh UNITS UNIT_NAME COMMAND...
# Prints the total instruction count and the count per unit. Needs valgrind.
set -euo pipefail
if [[ $# -lt 3 ]]; then
  echo "usage: callgrind_per_unit.sh UNITS UNIT_NAME COMMAND..." >&2
  exit 2
fi
units=$1
unit_name=$2
shift 2
command -v valgrind >/dev/null || { echo "valgrind is not installed (tools/deps.sh test)" >&2; exit 1; }
out=$(mktemp /tmp/callgrind.XXXXXX)
trap 'rm -f "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>&1
total=$(awk '/^summary:/ {print $2}' "$out")
awk -v t="$total" -v u="$units" -v n="$unit_name" \
  'BEGIN {printf "%d instructions, %.0f per %s (%d)\n", t, t / u, n, u}'
