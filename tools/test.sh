#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole
# test suite: unit, end-to-end, interop and fault tests.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
