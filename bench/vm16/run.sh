#!/bin/sh
# Speed benchmark of vm16: compiles the compute-heavy C program compute.c at -O2 (when the
# host's cpp and the compiler are there) and runs it, then the hand-written macro program
# sieve-fib.s, and reports instructions per second for each.
#   bench/vm16/run.sh [BIN]   (default: build/bin, where compiler and vm16 are)
set -e
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../build/bin}
work=$(mktemp -d "${TMPDIR:-/tmp}/vm16-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

measure() {
    start=$(date +%s.%N)
    "$bin/vm16" --stats "$1" > /dev/null 2> "$work/stats"
    end=$(date +%s.%N)
    cat "$work/stats"
    steps=$(sed -n 's/^vm16: \([0-9]*\) instructions.*/\1/p' "$work/stats")
    awk -v s="$steps" -v a="$start" -v b="$end" -v n="$2" \
      'BEGIN { t = b - a; printf "%s: %.3f s, %.1f million instructions per second\n", n, t, s / t / 1e6 }'
}

if command -v cpp >/dev/null && [ -x "$bin/compiler" ]; then
    cpp -nostdinc -undef -I "$here/../../include" "$here/compute.c" > "$work/compute.i"
    "$bin/compiler" -O2 "$work/compute.i" "$work/compute.s"
    measure "$work/compute.s" "compute.c at -O2"
fi
measure "$here/sieve-fib.s" "sieve-fib.s"
