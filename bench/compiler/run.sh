#!/bin/sh
# The compiler benchmark: a large generated translation unit compiled at -O2, beside the
# host's cc -O0 -S and tcc -c on the same file. Reports MB/s, instructions per input byte
# (callgrind) and peak memory.   bench/compiler/run.sh [FUNCTIONS]
# The compiler is measured as two builds: the plain Release build, and the release build of
# tools/build-release.sh, guided by a profile of the test programs (not of this input).
# Times (the best of seven rounds) and memory are taken on the whole input; instruction counts,
# which repeat from run to run, on a tenth of it (callgrind would take many minutes for cc on
# the whole).
set -e
cd "$(dirname "$0")/../.."
count=${1:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "$(nproc)" --target compiler >/dev/null
tools/build-release.sh build-bench-release >/dev/null
g++ -O2 -o "$work/generate" bench/compiler/generate.cpp
"$work/generate" "$count" > "$work/big.c"
"$work/generate" $((count / 10)) > "$work/small.c"
bytes=$(wc -c < "$work/big.c")
small_bytes=$(wc -c < "$work/small.c")
echo "input: $bytes bytes, $count functions (instructions counted on $small_bytes bytes)"

# The programs, as NAME|COMMAND; each command gets the input file appended last.
programs="compiler -O2|build-bench/bin/compiler -O2
release -O2|build-bench-release/bin/compiler -O2
cc -O0 -S|cc -O0 -S -o $work/out.s"
if command -v tcc >/dev/null; then programs="$programs
tcc -c|tcc -c -o $work/out.o"; fi

# time_once INDEX COMMAND: one run on the whole input; the best time so far and the peak
# memory are kept per program in $work/best.INDEX and $work/mem.INDEX.
time_once() {
    index=$1; shift
    start=$(date +%s.%N)
    /usr/bin/time -f "%M" -o "$work/mem.$index" "$@" "$work/big.c" > /dev/null 2>"$work/err" ||
        { echo "failed: $*"; head -5 "$work/err"; exit 1; }
    end=$(date +%s.%N)
    this=$(echo "$end - $start" | bc -l)
    if [ ! -f "$work/best.$index" ] || [ "$(echo "$this < $(cat "$work/best.$index")" | bc -l)" = 1 ]; then
        echo "$this" > "$work/best.$index"
    fi
}

# Times are the best of seven rounds, each running every program once in turn, so that the
# load a shared machine adds now and then falls on all of them alike.
for round in 1 2 3 4 5 6 7; do
    index=0
    echo "$programs" | while IFS='|' read -r name command; do
        index=$((index + 1))
        time_once "$index" $command
    done
done

index=0
echo "$programs" | while IFS='|' read -r name command; do
    index=$((index + 1))
    rm -f "$work"/cg.*
    valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$work/cg.%p" $command "$work/small.c" > /dev/null 2>"$work/vg"
    instructions=$(cat "$work"/cg.* | awk '/^summary:/ {n += $2} END {printf "%.0f", n}')
    printf '%-14s %8.2f MB/s %10.1f instructions/byte %8d KB peak\n' "$name" \
        "$(echo "$bytes / 1000000 / $(cat "$work/best.$index")" | bc -l)" "$(echo "$instructions / $small_bytes" | bc -l)" "$(cat "$work/mem.$index")"
done
