#!/usr/bin/env bash
# Runs every libFuzzer target for a while on a copy of its seed corpus and fails on the first
# crash, leak, sanitizer report or broken invariant. CI runs the smoke form; the long form is
# the same with more time and workers.
#
#   tools/fuzz_smoke.sh                  30 s per target (smoke)
#   tools/fuzz_smoke.sh SECONDS JOBS     e.g. 1200 3 for a long run
#
# The targets are those of the fuzz preset (build/fuzz). All run at once, each with JOBS
# worker processes (default 1). Found inputs and crash reproducers are kept under
# build/fuzz/fuzz-runs/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/fuzz
seconds=${1:-30}
jobs=${2:-1}

cmake --preset fuzz >/dev/null
targets=$(cmake --build "$build" --target help | sed -n 's/^\([a-z_]*_fuzzer\):.*/\1/p' | sort -u)
[ -n "$targets" ] || { echo "fuzz_smoke: no fuzz targets in $build" >&2; exit 2; }
# shellcheck disable=SC2086
cmake --build "$build" --target $targets >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
pids=()
for target in $targets; do
  name=${target%_fuzzer}
  work="$build/fuzz-runs/$name"
  mkdir -p "$work/corpus" "$work/artifacts"
  if [ -d "fuzz/corpus/$name" ]; then cp -n fuzz/corpus/"$name"/* "$work/corpus/" 2>/dev/null || true; fi
  if [ "$jobs" -gt 1 ]; then mode=(-fork="$jobs"); else mode=(); fi
  max_len=$(cat "$build/fuzz/$target.max_len")  # written by fuzz/CMakeLists.txt
  "$build/fuzz/$target" "${mode[@]}" -max_total_time="$seconds" -max_len="$max_len" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
    "$work/corpus" >"$work/log" 2>&1 &
  pids+=("$!:$name")
done

status=0
printf '%-14s %14s %8s %s\n' target executions cov result
for entry in "${pids[@]}"; do
  pid=${entry%%:*}
  name=${entry#*:}
  log="$build/fuzz-runs/$name/log"
  if wait "$pid"; then result=ok; else result=FAILED; status=1; fi
  # One process prints its final stats; fork mode prints a running total on every line.
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$log" | tail -n 1)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  if ls "$build/fuzz-runs/$name/artifacts/"* >/dev/null 2>&1; then result=FAILED; status=1; fi
  printf '%-14s %14s %8s %s\n' "$name" "${runs:-?}" "${cov:-?}" "$result"
  if [ "$result" = FAILED ]; then grep -E 'ERROR|invariant|SUMMARY' "$log" | head -n 5 || true; fi
done
exit "$status"
