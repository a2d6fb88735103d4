#!/bin/sh
# Runs every C program here through the compiler at the four optimisation levels and vm16,
# and compares the standard output with NAME.out and the exit status with NAME.status.
#   tests/programs/run.sh [BIN] [NAME...]    BIN: the build's program folder (build/bin)
# The host preprocessor prepares each program with the target headers of include/ only.
# Prints one line per failure and a closing "N passed, N failed"; fails when any failed.
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${1:-$root/build/bin}
[ $# -gt 0 ] && shift
names=${*:-$(cd "$here" && ls *.c | sed 's/\.c$//')}
work=$(mktemp -d "${TMPDIR:-/tmp}/programs.XXXXXX")
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
for name in $names; do
  cpp -undef -nostdinc -I "$root/include" "$here/$name.c" > "$work/$name.i" || {
    echo "FAIL $name: the preprocessor failed"; failed=$((failed + 1)); continue; }
  for level in "" -O0 -O1 -O2; do
    label="$name ${level:-(no option)}"
    rm -f "$work/$name.s"
    if ! "$bin/compiler" $level "$work/$name.i" "$work/$name.s" 2> "$work/$name.err"; then
      echo "FAIL $label: compiler: $(head -n 3 "$work/$name.err")"
      failed=$((failed + 1))
      continue
    fi
    "$bin/vm16" --steps 100000000 "$work/$name.s" > "$work/$name.actual" 2> "$work/$name.err"
    status=$?
    expected=$(cat "$here/$name.status")
    if ! cmp -s "$work/$name.actual" "$here/$name.out"; then
      echo "FAIL $label: output differs"
      diff "$here/$name.out" "$work/$name.actual" | sed 's/^/    /' | head -n 20
      failed=$((failed + 1))
    elif [ "$status" != "$expected" ]; then
      echo "FAIL $label: exit status $status, expected $expected: $(head -n 1 "$work/$name.err")"
      failed=$((failed + 1))
    else
      passed=$((passed + 1))
    fi
  done
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
