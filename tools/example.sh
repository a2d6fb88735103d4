#!/bin/sh
# The main job: builds the tool chain and compiles examples/hello.c through the compiler.
set -e
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target compiler >/dev/null
cpp -nostdinc -Iinclude examples/hello.c | build/bin/compiler
