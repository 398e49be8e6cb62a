#!/usr/bin/env bash
# Line coverage that the fuzz corpora reach in the code under test: builds the targets with
# source-based coverage, runs each once over its corpus, and prints llvm-cov's report of the
# project's own sources (the fuzz harnesses and test doubles left out).
#
#   tools/fuzz_coverage.sh [RUNS_DIR]
#     RUNS_DIR   where tools/fuzz_smoke.sh left the corpora (default build/fuzz/fuzz-runs);
#                fuzz/corpus/<target> is used for a target that has none there
# The coverage build is the fuzz-coverage preset (build/fuzz-coverage).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/fuzz-coverage
runs=${1:-build/fuzz/fuzz-runs}
cmake --preset fuzz-coverage >/dev/null
targets=$(cmake --build "$build" --target help | sed -n 's/^\([a-z_]*_fuzzer\):.*/\1/p' | sort -u)
# shellcheck disable=SC2086
cmake --build "$build" --target $targets >/dev/null
profiles="$build/coverage-profiles"
rm -rf "$profiles" && mkdir -p "$profiles"
for target in $targets; do
  name=${target%_fuzzer}
  corpus="$runs/$name/corpus"
  [ -d "$corpus" ] || corpus="fuzz/corpus/$name"
  [ -d "$corpus" ] || continue
  LLVM_PROFILE_FILE="$profiles/$name.profraw" ASAN_OPTIONS=detect_leaks=0 \
    "$build/fuzz/$target" -runs=0 "$corpus" >/dev/null 2>&1 || echo "$name: a corpus input fails" >&2
  llvm-profdata merge -sparse "$profiles/$name.profraw" -o "$profiles/$name.profdata"
  echo "== $name ($(find "$corpus" -type f | wc -l) inputs)"
  llvm-cov report "$build/fuzz/$target" -instr-profile="$profiles/$name.profdata" \
    -ignore-filename-regex='(/usr/|/fuzz/|/fakes/|_test\.cpp)' |
    awk '$1 != "Filename" && $1 !~ /^-/ && NF >= 10 { printf "  %-28s lines %8s  branches %s\n", $1, $10, $13 }'
done
