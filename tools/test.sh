#!/bin/sh
# Builds everything and runs the whole test suite.
#   tools/test.sh              the normal build, in build/
#   tools/test.sh --sanitize   the same with AddressSanitizer and UndefinedBehaviorSanitizer, in build-sanitize/
set -e
cd "$(dirname "$0")/.."
dir=build
flags=
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  flags=-DVARNOCK_SANITIZE=ON
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo $flags
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" -j "$jobs" --output-on-failure
