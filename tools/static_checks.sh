#!/usr/bin/env bash
# Static checks: clang-tidy with the repository's .clang-tidy, and cppcheck, over every source
# file of the project (tests, fuzz targets and the fault table included). Exits non-zero when
# either reports anything.
#
#   tools/static_checks.sh            (the compile commands of the static preset, build/static)
#   tools/static_checks.sh --changed  (clang-tidy only on the sources changed since the branch
#                                      left main, and on those that include a changed header;
#                                      a quick check before landing: CI always checks everything)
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

targets=("$root/$folders/")
if [ "${1:-}" = "--changed" ]; then
  base=$(git merge-base HEAD main)
  mapfile -t changed < <({ git diff --name-only "$base" -- '*.cpp' '*.h'; git diff --name-only HEAD -- '*.cpp' '*.h'; } | sort -u)
  sources=()
  for file in "${changed[@]}"; do
    [ -f "$file" ] || continue
    case $file in
      *.cpp) sources+=("$file") ;;
      *.h) mapfile -t -O "${#sources[@]}" sources < <(git grep -l -F "$(basename "$file")\"" -- '*.cpp') ;;
    esac
  done
  mapfile -t sources < <(printf '%s\n' "${sources[@]}" | sort -u | grep -E "^$folders/" || true)
  if [ "${#sources[@]}" -eq 0 ]; then
    targets=()
  else
    targets=("${sources[@]/#/$root/}")
  fi
  echo "== clang-tidy on ${#targets[@]} changed sources"
else
  echo "== clang-tidy"
fi
tidy_log=$(mktemp)
if [ "${#targets[@]}" -gt 0 ]; then
  run-clang-tidy -quiet -p "$build" -j "$jobs" "${targets[@]}" >"$tidy_log" 2>&1 || true
fi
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
