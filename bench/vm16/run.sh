#!/bin/sh
# Speed benchmark of vm16: runs a compute-heavy macro program and reports instructions
# per second. Usage: bench/vm16/run.sh [path/to/vm16]   (default: build/bin/vm16)
set -e
here=$(cd "$(dirname "$0")" && pwd)
vm16=${1:-$here/../../build/bin/vm16}
start=$(date +%s.%N)
"$vm16" --stats "$here/sieve-fib.s" 2> "${TMPDIR:-/tmp}/vm16-bench.$$"
end=$(date +%s.%N)
stats=$(cat "${TMPDIR:-/tmp}/vm16-bench.$$")
rm -f "${TMPDIR:-/tmp}/vm16-bench.$$"
echo "$stats"
steps=$(echo "$stats" | sed -n 's/^vm16: \([0-9]*\) instructions.*/\1/p')
awk -v s="$steps" -v a="$start" -v b="$end" \
  'BEGIN { t = b - a; printf "%.3f s, %.1f million instructions per second\n", t, s / t / 1e6 }'
