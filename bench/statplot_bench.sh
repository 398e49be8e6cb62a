#!/usr/bin/env bash
# statplot's evaluation against the I/O floor, on a generated log of 1,000,000 records.
#   bench/statplot_bench.sh [RECORDS] [RUNS]
# Runs the floor (bench/statplot_floor.c: read the log twice, write the plot's byte count),
# statplot with its console on /dev/null and statplot on a pseudo-terminal, interleaved, RUNS
# times each (at least 7, 15 by default), deleting every output before each run. The order of
# the three turns round from one round to the next, so that none always runs after another.
# Prints median and minimum wall time, median CPU time (user and system) and peak memory of
# each; the evaluation is statplot's wall time less its 1000 ms start-up pause.
# A busy machine moves whole rounds up and down, so the pseudo-terminal is compared with
# /dev/null round by round, in wall time and in CPU time, which waiting for a core does not
# change: the median of the differences within a round, the middle half of them, and in how
# many rounds the terminal was the slower. bench/statplot_callgrind.sh counts the instructions
# of both, which load does not move. The ratio to the floor comes last.
# BENCH_CPU=N runs all three on core N (taskset), so that where the scheduler puts a run (next
# to the terminal's relay, on a busy core) does not count as the run's own cost.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
records=${1:-1000000}
runs=${2:-15}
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

# timed.sh NAME COMMAND...: one timed run; appends "seconds kilobytes cpu-seconds" to
# NAME.times (bash's clock for wall and CPU time, in milliseconds; time(1) for peak memory).
# The pty runs start it inside the pseudo-terminal, so that only statplot is timed and
# measured, not the start and end of the terminal (script) around it.
cat >timed.sh <<'TIMED'
#!/usr/bin/env bash
name=$1
shift
if [[ -n ${BENCH_CPU:-} ]]; then set -- taskset -c "$BENCH_CPU" "$@"; fi
TIMEFORMAT='%3R %3U %3S'
{ time /usr/bin/time -f "%M" -o "$name.rss" "$@" 2>&3; } 3>&2 2>"$name.clock"
read -r wall user system <"$name.clock"
echo "$wall $(cat "$name.rss") $user $system" | awk '{ printf "%.3f %d %.3f\n", $1, $2, $3 + $4 }' >>"$name.times"
TIMED
chmod +x timed.sh

# run COMMAND...: deletes the outputs, then runs COMMAND.
run() {
  rm -f out.plt floor.out
  sync
  "$@"
}

floor_run() { run ./timed.sh floor "$bin/bench/statplot_floor" statistk.vdo floor.out "$plot_bytes"; }
null_run() { run ./timed.sh null "$bin/statplot/statplot" out.plt >/dev/null; }
pty_run() { run script -qefc "./timed.sh pty '$bin/statplot/statplot' out.plt" /dev/null >/dev/null; }
for ((i = 0; i < runs; ++i)); do
  case $((i % 3)) in
    0) floor_run; null_run; pty_run ;;
    1) null_run; pty_run; floor_run ;;
    2) pty_run; floor_run; null_run ;;
  esac
done
rm -f out.plt floor.out

# sorted: the numbers of standard input in order, one a line.
sorted() { sort -g; }
# quantile Q: the Q quantile (0..1, nearest rank) of sorted numbers on standard input.
quantile() { awk -v q="$1" '{ a[NR] = $1 } END { printf "%.4f\n", a[int(q * (NR - 1) + 0.5) + 1] }'; }
# median: the median of sorted numbers on standard input.
median() { awk '{ a[NR] = $1 } END { printf "%.4f\n", (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# stats NAME PAUSE: "median minimum peak-KB median-CPU" of the runs, wall times less PAUSE s.
stats() {
  local wall
  wall=$(awk -v pause="$2" '{ print $1 - pause }' "$1.times" | sorted)
  echo "$(median <<<"$wall") $(head -1 <<<"$wall")" \
    "$(awk '$2 > kb { kb = $2 } END { print kb }' "$1.times")" \
    "$(awk '{ print $3 }' "$1.times" | sorted | median)"
}
read -r floor_median floor_min floor_kb floor_cpu < <(stats floor 0)
read -r null_median null_min null_kb null_cpu < <(stats null 1.0)
read -r pty_median pty_min pty_kb pty_cpu < <(stats pty 1.0)
printf '%-34s median %7.4f s  min %7.4f s  CPU %6.3f s  peak %6d KB\n' \
  "floor (read twice, write)" "$floor_median" "$floor_min" "$floor_cpu" "$floor_kb" \
  "statplot evaluation, /dev/null" "$null_median" "$null_min" "$null_cpu" "$null_kb" \
  "statplot evaluation, pty" "$pty_median" "$pty_min" "$pty_cpu" "$pty_kb"
# compare FIELD PAUSE WHAT: the differences pty - /dev/null of the runs' FIELD within each
# round, in % of the round's /dev/null figure less PAUSE.
compare() {
  local differences
  differences=$(paste null.times pty.times |
    awk -v f="$1" -v pause="$2" '{ print 100 * ($(f + 3) - $f) / ($f - pause) }' | sorted)
  printf 'pty vs /dev/null, %s, round by round: median %+.1f%%, middle half %+.1f%% .. %+.1f%%, ' \
    "$3" "$(median <<<"$differences")" "$(quantile 0.25 <<<"$differences")" \
    "$(quantile 0.75 <<<"$differences")"
  echo "pty slower in $(awk '$1 > 0 { n++ } END { print n + 0 }' <<<"$differences") of $runs"
}
compare 1 1.0 "wall time"
compare 3 0 "CPU time"
awk -v n="$null_median" -v f="$floor_median" 'BEGIN {
  printf "ratio: statplot evaluation / floor = %.2f\n", n / f }'
