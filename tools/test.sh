#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole
# test suite: unit, end-to-end, interop and fault tests. Under CI=true a skipped test fails
# the run.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
cmake --preset asan
cmake --build --preset asan
if [[ ${CI:-} == true ]]; then
  # In CI nothing may be skipped: a test whose tool is missing fails, and any other skip too.
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  ctest --preset asan 2>&1 | tee "$log"
  if grep -q '(Skipped)' "$log"; then
    echo "tools/test.sh: tests were skipped under CI=true" >&2
    exit 1
  fi
else
  ctest --preset asan
fi
