#!/bin/sh
# Fuzzes the compiler with AFL++ (Debian package afl++): builds it with afl-clang-fast++ and
# the address and undefined-behaviour sanitizers into fuzz-out/compiler-build, then runs one
# fuzzer per optimisation level over the seed programs of corpus/ for the given number of
# seconds (default 600). Findings land in fuzz-out/compiler/<level>/default/crashes and hangs.
#   tests/fuzz/compiler/run.sh [seconds]
set -e
cd "$(dirname "$0")/../../.."
seconds=${1:-600}
build=fuzz-out/compiler-build
AFL_USE_ASAN=1 AFL_USE_UBSAN=1 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=afl-clang-fast++ >/dev/null
AFL_USE_ASAN=1 AFL_USE_UBSAN=1 cmake --build "$build" -j "$(nproc)" --target compiler >/dev/null
export AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1
for level in O0 O1 O2 none; do
  option=-$level
  [ "$level" = none ] && option=-w
  mkdir -p "fuzz-out/compiler/$level"
  afl-fuzz -i tests/fuzz/compiler/corpus -o "fuzz-out/compiler/$level" -V "$seconds" -t 2000 -m none \
      -- "$build/bin/compiler" "$option" @@ /dev/null > "fuzz-out/compiler/$level.log" 2>&1 &
done
wait
for level in O0 O1 O2 none; do
  echo "$level: $(grep -h -E '^(execs_done|saved_crashes|saved_hangs|corpus_count)' \
      fuzz-out/compiler/$level/default/fuzzer_stats | tr -s ' ' | tr '\n' ' ')"
done
