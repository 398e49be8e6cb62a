#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole
# test suite: unit, end-to-end, interop and fault tests; then the tests of what runs on threads
# of its own again under ThreadSanitizer. Under CI=true a skipped test fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for preset in asan tsan; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  if [[ ${CI:-} == true ]]; then
    # In CI nothing may be skipped: a test whose tool is missing fails, and any other skip too.
    ctest --preset "$preset" 2>&1 | tee "$log"
    if grep -q '(Skipped)' "$log"; then
      echo "tools/test.sh: tests were skipped under CI=true ($preset)" >&2
      exit 1
    fi
  else
    ctest --preset "$preset"
  fi
done
