#!/bin/sh
# Builds the tool chain for use, optimised across modules at link time, the compiler guided
# by a profile of its own work:
#   tools/build-release.sh [DIR]        (DIR: build-release)
# The compiler is built once to record a profile while it compiles the example programs of
# tests/programs at every optimisation level, then rebuilt from that profile. Needs g++, perl
# and the host's cpp. The programs land in DIR/bin.
set -e
cd "$(dirname "$0")/.."
dir=${1:-build-release}
jobs=$(nproc 2>/dev/null || echo 2)
work=$(mktemp -d "${TMPDIR:-/tmp}/release.XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON -DCOMPILER_PROFILE=generate >/dev/null
profile=$(sed -n 's/^COMPILER_PROFILE_DIR:PATH=//p' "$dir/CMakeCache.txt")
rm -rf "$profile"
cmake --build "$dir" -j "$jobs" --target compiler >/dev/null
# The training: each program alone, and one large unit of many copies of them all, each copy
# with its identifiers renamed apart, so that the tables of a large unit fill as they do in use.
for program in tests/programs/*.c; do
    name=$(basename "$program" .c)
    cpp -undef -nostdinc -I include "$program" > "$work/$name.i"
done
for copy in $(seq 1 30); do
    for program in "$work"/*.i; do
        SUFFIX="$(basename "$program" .i)_$copy" perl tools/rename-apart.pl "$program"
    done
done > "$work/large.unit"
for unit in "$work"/*.i "$work/large.unit"; do
    for level in "" -O0 -O1 -O2; do
        "$dir/bin/compiler" $level "$unit" > /dev/null
    done
done

cmake -S . -B "$dir" -DCOMPILER_PROFILE=use >/dev/null
cmake --build "$dir" -j "$jobs" >/dev/null
echo "built in $dir/bin"
