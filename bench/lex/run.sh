#!/bin/sh
# The tokenizer benchmark: generates a large preprocessed C text, reads and tokenizes it, and
# reports MB/s (the best of three runs) and the instructions per input byte that callgrind
# counts for the scan alone (counts repeat from run to run; times do not).
#   bench/lex/run.sh [MEGABYTES]
set -e
cd "$(dirname "$0")"
megabytes=${1:-40}
build=../../build-bench-lex
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
"$build/generate" "$megabytes" > "$work/big.i"
bytes=$(wc -c < "$work/big.i")
for run in 1 2 3; do "$build/scan" "$work/big.i"; done
valgrind --tool=callgrind --toggle-collect='scan_input*' --callgrind-out-file="$work/callgrind.out" \
    "$build/scan" "$work/big.i" >/dev/null 2>"$work/valgrind.log"
instructions=$(sed -n 's/^summary: *//p' "$work/callgrind.out")
echo "callgrind: $instructions instructions for $bytes bytes"
awk -v i="$instructions" -v b="$bytes" 'BEGIN { printf "%.2f instructions per input byte\n", i / b }'
