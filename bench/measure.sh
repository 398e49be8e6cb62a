# Sourced by the benchmark scripts. measure LABEL COMMAND...: runs COMMAND, prints its wall time
# and peak memory, and leaves the seconds in "$work/last". Needs $work, a scratch directory.
measure() {
  local label=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@"
  read -r seconds kilobytes <"$work/time"
  printf '%-40s %7.2f s  %7d KB peak\n' "$label" "$seconds" "$kilobytes"
  echo "$seconds" >"$work/last"
}
