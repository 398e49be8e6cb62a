#!/usr/bin/env bash
# statplot's evaluation against the I/O floor, on a generated log of 1,000,000 records.
#   bench/statplot_bench.sh [RECORDS] [RUNS]
# Runs the floor (bench/statplot_floor.c: read the log twice, write the plot's byte count),
# statplot with its console on /dev/null and statplot on a pseudo-terminal, interleaved, RUNS
# times each (at least 7), deleting every output before each run. Prints median and minimum
# wall time and peak memory of each; the evaluation is statplot's wall time less its 1000 ms
# start-up pause. The ratio to the floor comes last.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
records=${1:-1000000}
runs=${2:-7}
((runs >= 7)) || { echo "at least 7 runs" >&2; exit 2; }
cmake --preset release >/dev/null
cmake --build --preset release --target statplot statplot_floor >/dev/null
bin=$PWD/build/release
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 tools/make_sample_log.py --records "$records" --output "$work/statistk.vdo"
cd "$work"
"$bin/statplot/statplot" reference.plt >/dev/null
plot_bytes=$(stat -c %s reference.plt)
rm -f reference.plt
echo "log: $records records, $(stat -c %s statistk.vdo) bytes; plot: $plot_bytes bytes"

# timed.sh NAME COMMAND...: one timed run; appends "seconds kilobytes" to NAME.times. The pty
# runs start it inside the pseudo-terminal, so that only statplot is timed and measured, not
# the start and end of the terminal (script) around it.
cat >timed.sh <<'TIMED'
#!/usr/bin/env bash
name=$1
shift
start=$EPOCHREALTIME
/usr/bin/time -f "%M" -o "$name.rss" "$@"
end=$EPOCHREALTIME
echo "$start $end $(cat "$name.rss")" | awk '{ printf "%.6f %d\n", $2 - $1, $3 }' >>"$name.times"
TIMED
chmod +x timed.sh

# run COMMAND...: deletes the outputs, then runs COMMAND.
run() {
  rm -f out.plt floor.out
  sync
  "$@"
}

for ((i = 0; i < runs; ++i)); do
  run ./timed.sh floor "$bin/bench/statplot_floor" statistk.vdo floor.out "$plot_bytes"
  run ./timed.sh null "$bin/statplot/statplot" out.plt >/dev/null
  run script -qefc "./timed.sh pty '$bin/statplot/statplot' out.plt" /dev/null >/dev/null
done
rm -f out.plt floor.out

# stats NAME PAUSE: "median minimum peak-KB" of the runs, less PAUSE seconds.
stats() {
  sort -n "$1.times" | awk -v pause="$2" '
    { t[NR] = $1 - pause; if ($2 > kb) kb = $2 }
    END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
          printf "%.4f %.4f %d\n", m, t[1], kb }'
}
read -r floor_median floor_min floor_kb < <(stats floor 0)
read -r null_median null_min null_kb < <(stats null 1.0)
read -r pty_median pty_min pty_kb < <(stats pty 1.0)
printf '%-34s median %7.4f s  min %7.4f s  peak %6d KB\n' \
  "floor (read twice, write)" "$floor_median" "$floor_min" "$floor_kb" \
  "statplot evaluation, /dev/null" "$null_median" "$null_min" "$null_kb" \
  "statplot evaluation, pty" "$pty_median" "$pty_min" "$pty_kb"
awk -v n="$null_median" -v p="$pty_median" -v f="$floor_median" 'BEGIN {
  printf "pty vs /dev/null: %+.1f%%\n", 100 * (p - n) / n
  printf "ratio: statplot evaluation / floor = %.2f\n", n / f }'
