#!/usr/bin/env bash
# Static checks: clang-tidy with the repository's .clang-tidy, and cppcheck, over every source
# file of the project (tests, fuzz targets and the fault table included). Exits non-zero when
# either reports anything.
#
#   tools/static_checks.sh      (the compile commands of the static preset, build/static)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=build/static
jobs=$(nproc)

for tool in clang++ clang-tidy run-clang-tidy cppcheck; do
  command -v "$tool" >/dev/null || { echo "static_checks: $tool is missing (apt-get install clang clang-tidy cppcheck)" >&2; exit 2; }
done

# A clang configuration of the whole tree, for its compile commands.
cmake --preset static >/dev/null

folders='(platform|hpgl|util|statplot|gameport|portmon|hpglview|hpglsend|fuzz|faults|testing|bench)'
status=0

echo "== clang-tidy"
tidy_log=$(mktemp)
run-clang-tidy -quiet -p "$build" -j "$jobs" "$root/$folders/" >"$tidy_log" 2>&1 || true
# Only our own diagnostics count; the summary lines of clang-tidy itself do not.
if grep -E '(warning|error): ' "$tidy_log" | grep -v '^Error while processing' | sort -u | grep .; then
  status=1
fi
rm -f "$tidy_log"

echo "== cppcheck"
# readdirCalled: the programs are single-threaded, and readdir_r is deprecated in glibc.
if ! cppcheck --project="$build/compile_commands.json" --library=googletest --library=posix \
    --enable=warning,performance,portability --inline-suppr --quiet --error-exitcode=1 \
    --suppress=missingIncludeSystem --suppress=unmatchedSuppression --suppress=readdirCalled \
    -i"$root/$build" -j "$jobs" --template='{file}:{line}: {severity}: {message} [{id}]'; then
  status=1
fi

if [ "$status" -eq 0 ]; then echo "static checks: clean"; fi
exit "$status"
